/*
 * Checks the generated source for the logo image and the file writer that replaces a file's
 * contents. The first test draws the logo, turns it into C++ text, then parses the numbers back
 * and compares them with the encoded record. The writer tests run in a scratch directory that the
 * fixture empties before and after, so they can judge the outcome by what the directory holds.
 */
#include "output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

namespace assets {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LogoSource, DefinesTheLogoRecordByteForByte) {
  const Image logo = DrawLogo();
  const std::string source = LogoSource(logo);
  EXPECT_NE(source.find("#include <cstdint>"), std::string::npos);
  EXPECT_NE(source.find("namespace intro {"), std::string::npos);
  EXPECT_NE(source.find("extern const std::uint8_t LogoImage[8824];"), std::string::npos);
  const std::size_t open = source.find("LogoImage[8824] = {");
  ASSERT_NE(open, std::string::npos);
  // The 19 skipped characters are the length of the searched text, "LogoImage[8824] = {", so the
  // body starts just after the brace.
  const std::string body = source.substr(open + 19, source.find("};", open) - open - 19);
  // Drop the row comments, then read the numbers back.
  const std::string numbers = std::regex_replace(body, std::regex("//[^\n]*"), "");
  std::vector<std::uint8_t> bytes;
  const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(numbers.begin(), numbers.end(), number);
       it != std::sregex_iterator(); ++it) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(it->str())));
  }
  EXPECT_EQ(bytes, EncodeImageRecord(logo));
}

class AtomicWrite : public testing::Test {
 protected:
  void SetUp() override {
    // Seed and test name go into the path, so the two tests of this fixture do not share a
    // directory.
    directory_ = std::filesystem::temp_directory_path() /
                 ("vorintro-assets-test-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::filesystem::path directory_;
};

TEST_F(AtomicWrite, ReplacesTheFileAndLeavesNoTemporary) {
  const std::filesystem::path path = directory_ / "DAZAREVI.DAT";
  WriteFileAtomically(path, "old contents, longer than the new");
  // The explicit length keeps the zero byte and what follows it: 3 + 1 + 4 = 8 bytes.
  WriteFileAtomically(path, std::string_view("new\0data", 8));
  EXPECT_EQ(ReadAll(path), std::string("new\0data", 8));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(AtomicWrite, FailsCleanlyWhenTheDirectoryIsMissing) {
  const std::filesystem::path path = directory_ / "missing" / "DAZAREVI.DAT";
  EXPECT_THROW(WriteFileAtomically(path, "data"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Neither the missing subdirectory nor a stray temporary may have been created.
  EXPECT_TRUE(std::filesystem::is_empty(directory_));
}

}  // namespace
}  // namespace assets

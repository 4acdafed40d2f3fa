// The help page's layout and the parser's errors in our words.
#include "host/common/usage.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// Each section passes a title, running text and term and text pairs. At width 40 a term is
// indented by 2 and its text starts after 24 characters, which leaves 16 for each line of text.
// "seven eight nine" is exactly 16 and stays whole, while "one two three four" would be 18 and
// breaks before "four".
TEST(Usage, TheHelpWrapsBetweenWordsUnderItsTermsAndTitles) {
  std::string page =
      FormatHelp({{"", "Usage: tool [OPTIONS]", {}},
                  {"Options:",
                   "",
                   {{"--short X", "one two three four five six seven eight nine ten eleven"},
                    {"--a-rather-long-term V", "text"},
                    {"--word", "averyveryveryverylongwordthatfitsnolineatall end"}}},
                  {"Notes:", "alpha beta gamma delta epsilon zeta eta theta iota kappa", {}}},
                 40);
  // "--a-rather-long-term V" is 22 characters, so with its indent it uses up all 24 and its text
  // drops to the next line. The overlong word is neither cut nor moved down: it runs past the
  // width, and "end" wraps after it.
  EXPECT_EQ(page,
            "Usage: tool [OPTIONS]\n"
            "\n"
            "Options:\n"
            "  --short X             one two three\n"
            "                        four five six\n"
            "                        seven eight nine\n"
            "                        ten eleven\n"
            "  --a-rather-long-term V\n"
            "                        text\n"
            "  --word                "
            "averyveryveryverylongwordthatfitsnolineatall\n"
            "                        end\n"
            "\n"
            "Notes:\n"
            "  alpha beta gamma delta epsilon zeta\n"
            "  eta theta iota kappa\n");
  // Narrower than 40 is taken as 40.
  EXPECT_EQ(FormatHelp({{"", "a b", {}}}, 5), "a b\n");
}

TEST(Usage, TheParsersErrorsAreSaidInOurWords) {
  const struct {
    // The parser's message is matched by its wording, so these strings must stay exactly as the
    // parser writes them.
    const char* parser;
    const char* ours;
  } cases[] = {
      {"--scale: At Most 1 required but received 2", "--scale is given more than once"},
      {"--scale: 1 required N:INT in [1 - 16] missing", "--scale needs a value"},
      {"The following argument was not expected: --colour", "unknown option --colour"},
      {"The following argument was not expected: stray",
       "stray: the program takes no arguments, only options"},
      {"--host: tv not in {window,terminal,headless}",
       "--host: tv is none of window,terminal,headless"},
      {"--scale: Value 0 not in range 1 to 16", "--scale: 0 is not from 1 to 16"},
      {"--font: File does not exist: /x.psf", "--font: no such file: /x.psf"},
      {"--start-time: something else", "--start-time: something else"},
  };
  // The last row matches no known wording and must come back unchanged. An unexpected argument
  // gets one of two answers, depending on whether it starts with dashes.
  for (const auto& c : cases) EXPECT_EQ(UsageErrorLine(c.parser), c.ours) << c.parser;
}

}  // namespace
}  // namespace host

// vorintro-assets: draws the intro's art and writes it out.
//
//   vorintro-assets logo-source OUT.cpp   C++ source defining intro::LogoImage
//   vorintro-assets data-file OUT.DAT     the 41 animation frames (DAZAREVI.DAT)
//   vorintro-assets preview DIR           PNG pictures of the logo and the frames
//   vorintro-assets icon SIZE OUT.png     the program's icon, SIZE x SIZE pixels
//   vorintro-assets icon-source OUT.cpp   C++ source defining host::WindowIcon
#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "art.h"
#include "icon.h"
#include "output.h"
#include "preview.h"

namespace {

int Usage() {
  std::fputs(
      "usage: vorintro-assets logo-source OUT.cpp\n"
      "       vorintro-assets data-file OUT.DAT\n"
      "       vorintro-assets preview DIR\n"
      "       vorintro-assets icon SIZE OUT.png   (SIZE from 16 to 512)\n"
      "       vorintro-assets icon-source OUT.cpp\n",
      stderr);
  return 2;
}

// A whole number, all of `text`, or -1.
int ParseSize(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

// Runs the command; 2 after printing the usage for a command line it cannot read. Throws on
// failure.
int Run(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string_view command = argv[1];
  if (command == "icon") {
    const int size = argc == 4 ? ParseSize(argv[2]) : -1;
    if (size < assets::kMinIconSize || size > assets::kMaxIconSize) return Usage();
    assets::WriteFileAtomically(argv[3], assets::EncodeRgbaPng(assets::DrawIcon(size)));
    return 0;
  }
  if (argc != 3) return Usage();
  const std::string target = argv[2];
  if (command == "logo-source") {
    assets::WriteFileAtomically(target, assets::LogoSource(assets::DrawLogo()));
  } else if (command == "data-file") {
    const std::vector<std::uint8_t> file = assets::BuildDataFile();
    assets::WriteFileAtomically(target, {reinterpret_cast<const char*>(file.data()), file.size()});
  } else if (command == "icon-source") {
    assets::WriteFileAtomically(target,
                                assets::IconSource(assets::DrawIcon(assets::kWindowIconSize)));
  } else if (command == "preview") {
    assets::WritePreviews(target);
  } else {
    return Usage();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorintro-assets: %s\n", error.what());
    return 1;
  }
}

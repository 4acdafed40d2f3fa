// vorintro-assets: draws the intro's art and writes it out.
//
//   vorintro-assets logo-source OUT.cpp   C++ source defining intro::LogoImage
//   vorintro-assets data-file OUT.DAT     the 41 animation frames (DAZAREVI.DAT)
//   vorintro-assets preview DIR           PNG pictures of the logo and the frames
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "art.h"
#include "output.h"
#include "preview.h"

namespace {

int Usage() {
  std::fputs(
      "usage: vorintro-assets logo-source OUT.cpp\n"
      "       vorintro-assets data-file OUT.DAT\n"
      "       vorintro-assets preview DIR\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string_view command = argv[1];
  const std::string target = argv[2];
  try {
    if (command == "logo-source") {
      assets::WriteFileAtomically(target, assets::LogoSource(assets::DrawLogo()));
    } else if (command == "data-file") {
      const std::vector<std::uint8_t> file = assets::BuildDataFile();
      assets::WriteFileAtomically(target,
                                  {reinterpret_cast<const char*>(file.data()), file.size()});
    } else if (command == "preview") {
      assets::WritePreviews(target);
    } else {
      return Usage();
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorintro-assets: %s\n", error.what());
    return 1;
  }
  return 0;
}

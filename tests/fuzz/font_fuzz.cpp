// The console font's reader on any bytes: as an inflated PSF image (PSF1 or PSF2, with or
// without a Unicode table), and as a file on disk, where a gzip'd font is inflated first. A
// font either loads or is refused with a reason; nothing is read out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "host/common/font.h"
#include "host/common/font_file.h"

namespace {

const std::string& ScratchFontPath() {
  static const std::string path = [] {
    char name[] = "/tmp/vorintro-fuzz-font-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

void ExpectReason(bool loaded, const std::string& error) {
  if (!loaded && error.empty()) {
    std::fputs("a font was refused with no reason\n", stderr);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  ExpectReason(host::Font::FromPsf(std::span(data, size), &error).has_value(), error);

  std::FILE* file = std::fopen(ScratchFontPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
  error.clear();
  ExpectReason(host::LoadFontFile(ScratchFontPath(), &error).has_value(), error);
  return 0;
}

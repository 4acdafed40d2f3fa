// Writing a whole buffer to a descriptor, as the native hosts do for the user's terminal, the
// terminal host's picture and small files.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

// Writes all `size` bytes to `fd`, again after a signal interrupts a write. False, with errno,
// when a write fails or writes nothing (what came before stays written).
bool WriteAll(int fd, const void* data, std::size_t size);
inline bool WriteAll(int fd, std::string_view text) {
  return WriteAll(fd, text.data(), text.size());
}

}  // namespace host

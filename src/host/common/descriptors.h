// The descriptors a program starts with and may open: made sure of before anything else.
#pragma once

#include <string>

namespace host {

// Opens /dev/null on each of descriptors 0, 1 and 2 that the program was started without, so
// that no file it opens later takes one of their numbers (and with it the console's text, or
// a library's message, meant for standard error). Call first in main.
void OpenMissingStandardDescriptors();

// The descriptors a run may hold open at once, at most: the standard three, the outputs and
// their temporaries, the pipes to ffmpeg, the emulated DOS's folder and files, the terminal,
// a PNG file per encoding thread, the libraries' own (SDL, X, sound).
inline constexpr int kDescriptorsNeeded = 64;

// Raises the soft limit on open files to `needed` where it is lower and the hard limit allows.
// False, with one line's reason in `error`, when the limit stays below it.
bool EnsureDescriptorLimit(int needed, std::string* error);

}  // namespace host

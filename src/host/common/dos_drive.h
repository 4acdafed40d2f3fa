// The host folder that the emulated DOS takes as its current directory, as an emulator mounts a
// folder as a drive: `--dir DIR` of either program, with VORINTRO_DIR as its default, else the
// process's current directory (where a DOS program started at a prompt looks for its files), or
// the folder of the program's own data file where that holds none (FirstRunFolder).
// And the line a host adds on standard error when the intro found no data file there.
#pragma once

#include <optional>
#include <string>

namespace host {

inline constexpr char kDirVariable[] = "VORINTRO_DIR";

// The absolute, normalised path of `dir` (relative to the current directory) when it is a
// folder this process can look into; else empty, with the reason in `error`. An empty `dir`
// stands for the current directory.
std::optional<std::string> DosFolder(const std::string& dir, std::string* error);

// The folder a run takes instead of `current` (the current directory, as DosFolder gives it)
// when no folder was asked for (neither --dir nor VORINTRO_DIR): where the current directory
// holds no DAZAREVI.DAT in any case of its letters, the folder of the data file the program came
// with (OwnDataDir), so that the first run after installing plays; empty where the current
// directory has an entry of that name (even one the intro cannot open, a FIFO, a broken link:
// its message and the hint explain those) or the program has no data file of its own.
std::optional<std::string> FirstRunFolder(const std::string& current);

// The hint for a run that ended because the intro found no DAZAREVI.DAT it could open in
// `folder` (an absolute path): where it looked, why a file that is there did not count, and,
// when the program's own data file lies elsewhere and would play, the `--dir` that plays it.
// One line, without the program's name in front and without a line end; `program` is the name
// to show in the suggested command.
std::string MissingDataFileHint(const std::string& folder, const std::string& program);

// `text` as one word for a POSIX shell: as it is when it holds only safe characters, else in
// single quotes.
std::string ShellWord(const std::string& text);
// The same, but when `text` holds a line end or another control character, in bash's $'...'
// with those as escapes, so that a message that shows it stays one line.
std::string ShellWordOnOneLine(const std::string& text);

}  // namespace host

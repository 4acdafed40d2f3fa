// DOS error numbers for host file errors. One table, so every DOS file function reports a host
// failure the same way.
#pragma once

namespace platform {

inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
// A critical device error reaches the program as 150 plus the DOS device error code.
inline constexpr int kCriticalErrorBase = 150;
inline constexpr int kDriveNotReady = kCriticalErrorBase + 2;    // 152
inline constexpr int kReadFault = kCriticalErrorBase + 11;       // 161
inline constexpr int kGeneralFailure = kCriticalErrorBase + 12;  // 162

enum class DosOp { kOpen, kRead, kClose };

// The DOS error number for host errno `err` met by `op`.
int DosErrorFromErrno(int err, DosOp op);

}  // namespace platform

/*
 * Translates the errno of a failed host call into a DOS error number through one switch that keeps
 * no state; op matters for EIO alone.
 */
#include "platform/dos_errors.h"

#include <cerrno>

namespace platform {

int DosErrorFromErrno(int err, DosOp op) {
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENXIO:
    case ENOMEDIUM:
    case ENODEV:
      return kDriveNotReady;
    case EIO:
      return op == DosOp::kRead ? kReadFault : kGeneralFailure;
    // An errno with no case of its own, ENOMEM for example, gives 162.
    default:
      return kGeneralFailure;
  }
}

}  // namespace platform

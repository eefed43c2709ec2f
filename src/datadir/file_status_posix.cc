/*
 * Classifies a path with a single stat call, which follows links, and raises failures other than a
 * missing path.
 */
#include <sys/stat.h>

#include <cerrno>

#include "datadir/file_status.h"
#include "dfn/error.h"
#include "script/faults.h"

namespace dfn {

FileType queryFileType(const std::string& path, std::string_view operation, std::uint64_t* size) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return FileType::NotFound;
    }
    // Saved before the message is built, as calls made meanwhile may change errno.
    const int error = errno;
    throw CheckError(FaultCode::FileSystem, faults::fileSystem(operation, error, path), path);
  }
  // Set for directories and other types too, but left untouched on NotFound.
  if (size != nullptr) {
    *size = static_cast<std::uint64_t>(status.st_size);
  }
  if (S_ISREG(status.st_mode)) {
    return FileType::Regular;
  }
  return S_ISDIR(status.st_mode) ? FileType::Directory : FileType::Other;
}

}  // namespace dfn

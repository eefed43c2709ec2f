#include "datadir/file_status.h"

#include <sys/stat.h>

#include <cerrno>

#include "dfn/error.h"
#include "script/faults.h"

namespace dfn {

FileType queryFileType(const std::string& path, std::string_view operation) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return FileType::NotFound;
    }
    throw CheckError(faults::fileSystem(operation, errno, path));
  }
  if (S_ISREG(status.st_mode)) {
    return FileType::Regular;
  }
  return S_ISDIR(status.st_mode) ? FileType::Directory : FileType::Other;
}

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') {
    path.push_back('/');
  }
  path += name;
  return path;
}

}  // namespace dfn

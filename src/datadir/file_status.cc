#include "datadir/file_status.h"

namespace dfn {

// queryFileType is the system's: file_status_posix.cc, file_status_windows.cc.

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && !isSeparator(path.back())) {
    path.push_back(kPreferredSeparator);
  }
  path += name;
  return path;
}

}  // namespace dfn

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "datadir/directory_listing.h"
#include "datadir/file_status.h"
#include "text/shortage_seam.h"

namespace dfn {
namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const {
    ::closedir(directory);
    internal::seamClosed();
  }
};

bool isRealDirectory(const std::string& path, unsigned char type) {
  if (type != DT_UNKNOWN) {
    return type == DT_DIR;
  }
  // Some file systems give no type; lstat then tells, without following a link, and a failed query
  // counts as no directory.
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

Listing listDirectory(const std::string& path) {
  Listing listing;
  if (const int planted = internal::seamFailure(internal::SeamCall::Open, path); planted != 0) {
    listing.openError = planted;
    return listing;
  }
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(path.c_str()));
  if (!directory) {
    listing.openError = errno;
    return listing;
  }
  for (;;) {
    if (const int planted = internal::seamFailure(internal::SeamCall::Read, path); planted != 0) {
      listing.readError = planted;
      return listing;
    }
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      listing.readError = errno;
      return listing;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    listing.entries.push_back({std::string(name),
                               isRealDirectory(joinPath(path, name), entry->d_type),
                               entry->d_type == DT_REG});
  }
}

}  // namespace dfn

#include "datadir/directory_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "datadir/file_status.h"
#include "dfn/error.h"
#include "script/faults.h"

namespace dfn {
namespace {

constexpr std::string_view kOpenOperation =
    "recursive_directory_iterator::recursive_directory_iterator";
constexpr std::string_view kAdvanceOperation = "recursive_directory_iterator::operator++";

struct ListedEntry {
  std::string name;
  bool isDirectory;  // a directory itself, not a link to one
};

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

bool isRealDirectory(const std::string& path, unsigned char type) {
  if (type != DT_UNKNOWN) {
    return type == DT_DIR;
  }
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// What reading one directory gave: the entries read, and the errno of the
// failure that ended the reading early, if any.
struct Listing {
  std::vector<ListedEntry> entries;
  int openError = 0;  // the directory could not be opened
  int readError = 0;  // reading its entries failed part-way
};

Listing listDirectory(const std::string& path) {
  Listing listing;
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(path.c_str()));
  if (!directory) {
    listing.openError = errno;
    return listing;
  }
  for (;;) {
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
    listing.entries.push_back(
        {std::string(name), isRealDirectory(joinPath(path, name), entry->d_type)});
  }
}

using Visit = std::function<void(const std::string&, std::string_view)>;
using OnFault = std::function<void(const CheckError&)>;

// Raises `fault`, or hands it to `onFault` when there is one.
void walkFault(const OnFault* onFault, CheckError fault) {
  if (onFault == nullptr) {
    throw std::move(fault);
  }
  (*onFault)(fault);
}

// Visits the entries read, as far as they go; a read that failed part-way
// then fails the walk's advance, as a directory that cannot be opened does.
void walkListing(const std::string& directory, const Listing& listing, const Visit& visit,
                 const OnFault* onFault) {
  for (const ListedEntry& entry : listing.entries) {
    const std::string path = joinPath(directory, entry.name);
    visit(path, entry.name);
    if (entry.isDirectory) {
      const Listing inside = listDirectory(path);
      if (inside.openError != 0) {
        walkFault(onFault, CheckError(faults::fileSystem(kAdvanceOperation, inside.openError),
                                      FaultCode::FileSystem));
        continue;
      }
      walkListing(path, inside, visit, onFault);
    }
  }
  if (listing.readError != 0) {
    walkFault(onFault, CheckError(faults::fileSystem(kAdvanceOperation, listing.readError),
                                  FaultCode::FileSystem));
  }
}

void walkFrom(const std::string& root, const Visit& visit, const OnFault* onFault) {
  const Listing listing = listDirectory(root);
  if (listing.openError != 0) {
    walkFault(onFault,
              CheckError(FaultCode::FileSystem,
                         faults::fileSystem(kOpenOperation, listing.openError, root), root));
    return;
  }
  walkListing(root, listing, visit, onFault);
}

}  // namespace

void walkDirectory(const std::string& root, const Visit& visit) { walkFrom(root, visit, nullptr); }

void walkDirectory(const std::string& root, const Visit& visit, const OnFault& onFault) {
  walkFrom(root, visit, &onFault);
}

}  // namespace dfn

#include "datadir/directory_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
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

// The entries of `path`, or the errno of the failure.
std::vector<ListedEntry> listDirectory(const std::string& path, int& error) {
  std::vector<ListedEntry> entries;
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(path.c_str()));
  if (!directory) {
    error = errno;
    return entries;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      error = errno;
      return entries;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    entries.push_back({std::string(name), isRealDirectory(joinPath(path, name), entry->d_type)});
  }
}

void walkListing(const std::string& directory, const std::vector<ListedEntry>& entries,
                 const std::function<void(const std::string&, std::string_view)>& visit) {
  for (const ListedEntry& entry : entries) {
    const std::string path = joinPath(directory, entry.name);
    visit(path, entry.name);
    if (entry.isDirectory) {
      int error = 0;
      const std::vector<ListedEntry> inside = listDirectory(path, error);
      if (error != 0) {
        throw CheckError(faults::fileSystem(kAdvanceOperation, error));
      }
      walkListing(path, inside, visit);
    }
  }
}

}  // namespace

void walkDirectory(
    const std::string& root,
    const std::function<void(const std::string& path, std::string_view name)>& visit) {
  int error = 0;
  const std::vector<ListedEntry> entries = listDirectory(root, error);
  if (error != 0) {
    throw CheckError(faults::fileSystem(kOpenOperation, error, root));
  }
  walkListing(root, entries, visit);
}

}  // namespace dfn

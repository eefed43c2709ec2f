// One directory's entries as the system lists them: the part of the walk
// that is the system's own (directory_listing_posix.cc,
// directory_listing_windows.cc).
#ifndef DFN_DATADIR_DIRECTORY_LISTING_H
#define DFN_DATADIR_DIRECTORY_LISTING_H

#include <string>
#include <vector>

namespace dfn {

struct ListedEntry {
  std::string name;
  bool isDirectory;  // a directory itself, not a symbolic link or junction to one
  // A regular file itself, as the listing tells without a query of its own;
  // false for a link, and wherever the listing does not tell.
  bool isRegular = false;
};

// What reading one directory gave: the entries read, and the errno of the
// failure that ended the reading early, if any.
struct Listing {
  std::vector<ListedEntry> entries;
  int openError = 0;  // the directory could not be opened
  int readError = 0;  // reading its entries failed part-way
};

// The entries of the directory `path`, "." and ".." aside, in the order the
// system lists them, read whole before the directory is closed. On Windows a
// name that cannot be written as UTF-8 (an unpaired surrogate) raises
// CheckError; nothing else raises but std::bad_alloc.
Listing listDirectory(const std::string& path);

}  // namespace dfn

#endif  // DFN_DATADIR_DIRECTORY_LISTING_H

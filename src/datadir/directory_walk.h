// The depth-first walk of a category directory.
#ifndef DFN_DATADIR_DIRECTORY_WALK_H
#define DFN_DATADIR_DIRECTORY_WALK_H

#include <functional>
#include <string>

#include "datadir/directory_listing.h"
#include "dfn/error.h"

namespace dfn {

// Calls `visit` with the full path and the listed entry (its name and what
// the listing tells of its type) of every entry below `root` ("." and ".."
// aside), in the order the directory listing gives them; the
// entries inside a directory come right after the directory itself. Symbolic
// links to directories are visited but not entered. Each directory's listing
// is read whole and closed before anything in it is visited, so the walk holds
// one open directory at a time, however deep the tree.
//
// Raises CheckError with the file-system message of
// "recursive_directory_iterator::recursive_directory_iterator" and `root` when
// `root` cannot be opened, and of "recursive_directory_iterator::operator++"
// without a path when a directory below it cannot be opened or any listing
// fails part-way (after the entries read before the failure were visited).
// Whatever `visit` raises ends the walk.
//
// When a listing fails for want of descriptors or memory, the walk calls
// `makeRoom` (when given), which gives back what others hold beside the walk
// and returns whether it gave anything; the listing is then read again.
void walkDirectory(
    const std::string& root,
    const std::function<void(const std::string& path, const ListedEntry& entry)>& visit,
    const std::function<bool()>& makeRoom = {});

// The same, except that the walk's faults are handed to `onFault` where the
// walk meets them instead of raised: after a directory below `root` that
// cannot be opened, or a listing that fails part-way, the walk goes on past
// that directory; a root that cannot be opened ends it. `makeRoom` as above.
void walkDirectory(
    const std::string& root,
    const std::function<void(const std::string& path, const ListedEntry& entry)>& visit,
    const std::function<void(const CheckError& fault)>& onFault,
    const std::function<bool()>& makeRoom);

}  // namespace dfn

#endif  // DFN_DATADIR_DIRECTORY_WALK_H

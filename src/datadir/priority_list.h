// The priority list: the script files a category directory wants checked last.
#ifndef DFN_DATADIR_PRIORITY_LIST_H
#define DFN_DATADIR_PRIORITY_LIST_H

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/records.h"

namespace dfn {

// Trimmed, upper-cased (a-z only), non-empty names; order plays no part.
using PriorityList = std::set<std::string, std::less<>>;

// Reads "priority.nfo" in the context's categoryDirectory: one name per line,
// read in text mode, each line cut at its first NUL and at 2047 characters (a
// longer line gives its first 2047 and ends the reading), then trimmed and
// upper-cased; blank lines are passed over. The list is empty when the file
// does not exist, is no regular file or cannot be opened, and holds the
// names read so far when a read fails. Raises CheckError only when the
// existence test fails for another reason than not found (operation
// "exists").
PriorityList readPriorityList(const CheckContext& context);
// A member of the list where priority.nfo first names it: the member, the
// name as written there (trimmed) and its line, from 0.
struct PriorityName {
  std::string member;
  std::string written;
  std::int64_t line;
};

// The same for the category directory `categoryDirectory`; when the file is
// regular but cannot be opened or a read fails, `failure` (if given) gets
// the reason, and `named` (if given) gets each member where it is first
// named, in the order of the file.
PriorityList readPriorityList(std::string_view categoryDirectory, int* failure = nullptr,
                              std::vector<PriorityName>* named = nullptr);

}  // namespace dfn

#endif  // DFN_DATADIR_PRIORITY_LIST_H

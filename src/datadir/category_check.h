// The steps that the category check and its fault-gathering variant share.
#ifndef DFN_DATADIR_CATEGORY_CHECK_H
#define DFN_DATADIR_CATEGORY_CHECK_H

#include <cstdint>
#include <string>
#include <string_view>

#include "datadir/priority_list.h"
#include "dfn/records.h"

namespace dfn {

// Starts the check of category `categoryNumber` below `dataDirectory`:
// empties the store (on up to `threads` threads), sets the context's number and directory (the
// joined category directory once the number has one) and reads the category directory's priority
// list. Raises std::invalid_argument, before anything else, for an `extension` that does not start
// with "."; then "No subdirectory defined for category number: ", "Data category directory does not
// exist: " and the file-system faults of the existence tests.
PriorityList startCategory(CheckContext& context, std::string_view dataDirectory,
                           std::int32_t categoryNumber, std::string_view extension,
                           unsigned threads = 1);

// How the walk's entry `path`, named `name`, is checked.
enum class ScriptFile { None, Now, Deferred };

// A regular file (links followed) whose name ends in `extension` is checked
// now, or after the walk when `priorityList` names it. `upperName` is working
// space; `bytes`, when given, gets the file's size. Raises the file-system
// fault of the entry's type query ("status").
ScriptFile classifyEntry(const std::string& path, std::string_view name, std::string_view extension,
                         const PriorityList& priorityList, std::string& upperName,
                         std::uint64_t* bytes = nullptr);

// The same for a regular file named `name`, without a query.
ScriptFile classifyName(std::string_view name, std::string_view extension,
                        const PriorityList& priorityList, std::string& upperName);

}  // namespace dfn

#endif  // DFN_DATADIR_CATEGORY_CHECK_H

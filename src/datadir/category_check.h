// The check of categories, one or several in turn, on any number of threads.
#ifndef DFN_DATADIR_CATEGORY_CHECK_H
#define DFN_DATADIR_CATEGORY_CHECK_H

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "concurrency/executor.h"
#include "datadir/priority_list.h"
#include "dfn/check.h"
#include "dfn/records.h"

namespace dfn {

// What a check of several categories tells its caller, on the calling
// thread, in the order a one-thread run meets them.
struct CategorySteps {
  // Before the category begins (before its store is emptied).
  std::function<void(std::int32_t categoryNumber)> starting;
  // After the category was checked without fault (with a report: with none
  // reported), before the next one begins.
  std::function<void(std::int32_t categoryNumber)> checked;
  // After every category the check went through, with or without faults
  // reported (a raised fault goes through none), after `checked`: its store
  // holds what the reading loaded.
  std::function<void(std::int32_t categoryNumber)> ended;
};

// The name ending of script files: a regular file whose name ends in it,
// byte for byte, is one.
inline constexpr std::string_view kScriptExtension = ".dfn";

// Checks the categories `numbers`, in order, below `dataDirectory`, on the
// threads of `executor`: each category
// as checkCategory checks it, or with `report` as checkCategoryAll does.
// Raises std::invalid_argument, before anything else, for an `extension`
// that does not start with "."; without `report`, the first fault, which
// ends the check; and whatever `steps` raise.
//
// With more than one thread, the next category's files may be walked, read
// and checked while one ends and while its `checked` step runs; they are
// filed, and its faults reported, only after that, as if it had begun then.
void checkCategories(CheckContext& context, std::string_view dataDirectory,
                     std::span<const std::int32_t> numbers, std::string_view extension,
                     Executor& executor, const FaultReport* report, const CategorySteps& steps);

// Checks every category, 0 to 23 in order, with its ".dfn" files, as
// checkCategories does.
void checkEveryCategory(CheckContext& context, std::string_view dataDirectory, Executor& executor,
                        const FaultReport* report, const CategorySteps& steps);
// The same with the findings `options` asks for, as the checkCategories
// that takes them reports them (outside-categories among them).
void checkEveryCategory(CheckContext& context, std::string_view dataDirectory,
                        const CheckOptions& options, Executor& executor, const FaultReport& report,
                        const CategorySteps& steps);

// The same with the findings `options` asks for handed to `report`, on the
// threads of `executor` (whatever `options.threads` says): on the calling
// thread, in the order a one-thread run meets them: the warnings and,
// with allFaults, every fault as checkCategoryAll reports them; without it
// the first fault is raised after the warnings met before it. A category
// whose faults were all warnings counts as checked without fault. When
// `numbers` are every category in order, outside-categories comes last,
// after the last category's `checked` step.
void checkCategories(CheckContext& context, std::string_view dataDirectory,
                     std::span<const std::int32_t> numbers, std::string_view extension,
                     const CheckOptions& options, Executor& executor, const FaultReport& report,
                     const CategorySteps& steps);

// The same two on an executor of their own, of `threads` or
// `options.threads` threads.
void checkCategories(CheckContext& context, std::string_view dataDirectory,
                     std::span<const std::int32_t> numbers, std::string_view extension,
                     unsigned threads, const FaultReport* report, const CategorySteps& steps);
void checkCategories(CheckContext& context, std::string_view dataDirectory,
                     std::span<const std::int32_t> numbers, std::string_view extension,
                     const CheckOptions& options, const FaultReport& report,
                     const CategorySteps& steps);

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

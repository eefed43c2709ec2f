// The directory modes: every category in turn, or the one given.
#ifndef DFN_APP_DIRECTORY_MODES_H
#define DFN_APP_DIRECTORY_MODES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/driver.h"
#include "concurrency/executor.h"
#include "dfn/check.h"
#include "dfn/records.h"

namespace dfn {

// "Checking items..." and the other progress lines of all-categories mode.
std::string_view progressLabel(std::int32_t categoryNumber);

// The category argument as a signed decimal in 32 bits (leading white space
// skipped, the rest after the digits ignored); nothing when it holds no digit
// or lies out of range.
std::optional<std::int32_t> parseCategoryNumber(std::string_view argument);

// Checks categories 0 to 23 in order, each after its progress line, on the
// threads of `executor`. The findings `options` asks for go to `report`: its
// warnings, and with allFaults every fault, the check going on after each;
// without allFaults the first fault is raised, after the warnings before it.
// A category is `checked` when the check went through it: without fault,
// or with allFaults with the faults reported.
void checkAllCategories(CheckContext& context, const std::string& dataDirectory, Reporter& reporter,
                        const CheckOptions& options, const FaultReport& report, Executor& executor);

// Checks the category `argument` names (a number or a name, as
// categoryOfArgument reads it), after "Checking category: " and the number,
// its findings reported or raised as above. Raises "Can not process category
// number: " when it names none.
void checkOneCategory(CheckContext& context, const std::string& dataDirectory,
                      std::string_view argument, Reporter& reporter, const CheckOptions& options,
                      const FaultReport& report, Executor& executor);

}  // namespace dfn

#endif  // DFN_APP_DIRECTORY_MODES_H

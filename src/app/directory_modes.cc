#include "app/directory_modes.h"

#include "datadir/category_check.h"
#include "dfn/categories.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "script/faults.h"
#include "text/integer_text.h"

namespace dfn {

std::string_view progressLabel(std::int32_t categoryNumber) {
  // The number indexes the table unchecked, so it must lie from 0 to below the table's size;
  // checkAllCategories passes only 0 to kCategoryCount - 1.
  return categories()[static_cast<std::size_t>(categoryNumber)].progressLabel;
}

std::optional<std::int32_t> parseCategoryNumber(std::string_view argument) {
  return parseInt32(argument, NumberBase::Decimal);
}

void checkAllCategories(CheckContext& context, const std::string& dataDirectory, Reporter& reporter,
                        const CheckOptions& options, const FaultReport& report,
                        Executor& executor) {
  const CategorySteps steps{
      .starting = [&](std::int32_t number) { reporter.progress(progressLabel(number)); },
      .checked = {},
      .ended = [&](std::int32_t /*number*/) { reporter.checked(context); },
  };
  checkEveryCategory(context, dataDirectory, options, executor, report, steps);
}

void checkOneCategory(CheckContext& context, const std::string& dataDirectory,
                      std::string_view argument, Reporter& reporter, const CheckOptions& options,
                      const FaultReport& report, Executor& executor) {
  const auto number = categoryOfArgument(argument);
  if (!number) {
    throw CheckError(faults::cannotProcessCategoryNumber(argument), FaultCode::Usage);
  }
  const CategorySteps steps{
      .starting =
          [&](std::int32_t shown) {
            reporter.progress("Checking category: " + std::to_string(shown));
          },
      .checked = {},
      .ended = [&](std::int32_t /*number*/) { reporter.checked(context); },
  };
  checkCategories(context, dataDirectory, {&*number, 1}, kScriptExtension, options, executor,
                  report, steps);
}

}  // namespace dfn

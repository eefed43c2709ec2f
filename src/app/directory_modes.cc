#include "app/directory_modes.h"

#include "dfn/categories.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "script/faults.h"
#include "text/integer_text.h"

namespace dfn {
namespace {

constexpr std::string_view kScriptExtension = ".dfn";

// Checks one category and tells `reporter` when it had no fault.
void checkNumber(CheckContext& context, const std::string& dataDirectory, std::int32_t number,
                 Reporter& reporter, const FaultReport* report, unsigned threads) {
  if (report == nullptr) {
    checkCategory(context, dataDirectory, number, kScriptExtension, threads);
    reporter.checked(context);
    return;
  }
  bool clean = true;
  checkCategoryAll(
      context, dataDirectory, number, kScriptExtension,
      [&](const CheckError& fault) {
        clean = false;
        (*report)(fault);
      },
      threads);
  if (clean) {
    reporter.checked(context);
  }
}

}  // namespace

std::string_view progressLabel(std::int32_t categoryNumber) {
  return categories()[static_cast<std::size_t>(categoryNumber)].progressLabel;
}

std::optional<std::int32_t> parseCategoryNumber(std::string_view argument) {
  return parseInt32(argument, NumberBase::Decimal);
}

void checkAllCategories(CheckContext& context, const std::string& dataDirectory, Reporter& reporter,
                        const FaultReport* report, unsigned threads) {
  for (std::int32_t number = 0; number < kCategoryCount; ++number) {
    reporter.progress(progressLabel(number));
    checkNumber(context, dataDirectory, number, reporter, report, threads);
  }
}

void checkOneCategory(CheckContext& context, const std::string& dataDirectory,
                      std::string_view argument, Reporter& reporter, const FaultReport* report,
                      unsigned threads) {
  const auto number = parseCategoryNumber(argument);
  if (!number) {
    throw CheckError(faults::cannotProcessCategoryNumber(argument), FaultCode::Usage);
  }
  reporter.progress("Checking category: " + std::to_string(*number));
  checkNumber(context, dataDirectory, *number, reporter, report, threads);
}

}  // namespace dfn

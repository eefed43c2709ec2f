#include <array>
#include <cstddef>
#include <cstdint>

#include "datadir/category_check.h"
#include "dfn/categories.h"
#include "dfn/check.h"

namespace dfn {

namespace {

std::array<std::int32_t, kCategoryCount> everyNumber() {
  std::array<std::int32_t, kCategoryCount> numbers{};
  for (const Category& category : categories()) {
    numbers[static_cast<std::size_t>(category.number)] = category.number;
  }
  return numbers;
}

}  // namespace

void checkEveryCategory(CheckContext& context, std::string_view dataDirectory, Executor& executor,
                        const FaultReport* report, const CategorySteps& steps) {
  checkCategories(context, dataDirectory, everyNumber(), kScriptExtension, executor, report, steps);
}

void checkEveryCategory(CheckContext& context, std::string_view dataDirectory,
                        const CheckOptions& options, Executor& executor, const FaultReport& report,
                        const CategorySteps& steps) {
  checkCategories(context, dataDirectory, everyNumber(), kScriptExtension, options, executor,
                  report, steps);
}

void checkEveryCategory(
    CheckContext& context, std::string_view dataDirectory,
    const std::function<void(const Category& category, const SectionStore& store)>& loaded,
    unsigned threads) {
  const CategorySteps steps{{},
                            [&](std::int32_t number) {
                              loaded(categories()[static_cast<std::size_t>(number)],
                                     context.sectionStore);
                            },
                            {}};
  Executor executor(threads);
  checkEveryCategory(context, dataDirectory, executor, nullptr, steps);
}

}  // namespace dfn

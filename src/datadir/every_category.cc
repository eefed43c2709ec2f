#include "dfn/categories.h"
#include "dfn/check.h"

namespace dfn {

void checkEveryCategory(
    CheckContext& context, std::string_view dataDirectory,
    const std::function<void(const Category& category, const SectionStore& store)>& loaded,
    unsigned threads) {
  for (const Category& category : categories()) {
    checkCategory(context, dataDirectory, category.number, ".dfn", threads);
    loaded(category, context.sectionStore);
  }
}

}  // namespace dfn

#include "lsp/data_directory.h"

#include "dfn/categories.h"
#include "lsp/file_system.h"

namespace dfn::lsp {
namespace {

// The count of category folders in `folder`, leaving out category `besides`.
int categoryFolders(const std::string& folder, int besides) {
  int count = 0;
  for (const Category& category : categories()) {
    if (category.number != besides && isFolder(joinedPath(folder, category.folder))) {
      ++count;
    }
  }
  return count;
}

int categoryOfFolder(std::string_view name) {
  for (const Category& category : categories()) {
    if (category.folder == name) {
      return category.number;
    }
  }
  return -1;
}

}  // namespace

std::optional<DocumentPlace> placeOf(const std::string& documentPath) {
  // The folders above the document, nearest first: each with the name of
  // its child on the way down to the document.
  std::size_t end = documentPath.find_last_of(kPathSeparators);
  while (end != std::string::npos && end > 0) {
    const std::size_t slash = documentPath.find_last_of(kPathSeparators, end - 1);
    if (slash == std::string::npos) {
      break;
    }
    const std::string_view child(documentPath.data() + slash + 1, end - slash - 1);
    const int category = categoryOfFolder(child);
    const std::string parent = documentPath.substr(0, slash == 0 ? 1 : slash);
    if (category >= 0 && categoryFolders(parent, category) >= 1) {
      return DocumentPlace{parent, category};
    }
    end = slash;
  }
  return std::nullopt;
}

bool isDataDirectory(const std::string& folder) { return categoryFolders(folder, -1) >= 2; }

}  // namespace dfn::lsp

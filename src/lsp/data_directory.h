// Where a document lies in a data directory, and whether a folder is one.
//
// A data directory is a folder that holds at least two of the 24 category
// folders (dfn/categories.h). A document lies below one when the nearest
// folder above it that holds the folder the document lies in (or below) and
// at least one other category folder exists; the document then has that
// folder's category. Paths are used as given. Nothing raises but
// std::bad_alloc.
#ifndef DFN_LSP_DATA_DIRECTORY_H
#define DFN_LSP_DATA_DIRECTORY_H

#include <optional>
#include <string>
#include <string_view>

namespace dfn::lsp {

struct DocumentPlace {
  std::string dataDirectory;
  int category = -1;
};

std::optional<DocumentPlace> placeOf(const std::string& documentPath);

bool isDataDirectory(const std::string& folder);

}  // namespace dfn::lsp

#endif  // DFN_LSP_DATA_DIRECTORY_H

// The answers about one document: hover, completion, symbols, folding.
//
// Each takes the document's text and what checkOutline loaded of it; lines
// of the protocol (which also end at a lone CR) are turned into the
// checker's lines (which end at LF alone) and back. Nothing raises but
// std::bad_alloc.
#ifndef DFN_LSP_FEATURES_H
#define DFN_LSP_FEATURES_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/outline.h"
#include "lsp/positions.h"

namespace dfn::lsp {

// Where the copy kept in the store of a key lies, as the data directory's
// check found it.
struct KeptCopy {
  std::string path;
  std::int64_t headerLine = 0;
};

// The hover at `position`: an entry line shows its key's tag, the rule of
// `category` and the decoded fields; a header line the key it is filed
// under and, when `kept` is given, the copy the store keeps. Null elsewhere.
nlohmann::json hoverAt(std::string_view text, const DocumentCheck& loaded, const Position& position,
                       int category, const std::optional<KeptCopy>& kept,
                       PositionEncoding encoding);

// The key of the section whose header is on the protocol line of
// `position`, if any.
std::optional<std::string> headerKeyAt(std::string_view text, const DocumentCheck& loaded,
                                       const Position& position, PositionEncoding encoding);

// The dictionary's tag names, when `position` is at the start of an entry
// line (before any "="); an empty list elsewhere.
nlohmann::json completionAt(std::string_view text, const Position& position,
                            PositionEncoding encoding);

// The filed sections as DocumentSymbols (a section from its header to its
// "}", its entries as children) and as folding ranges.
nlohmann::json documentSymbols(std::string_view text, const DocumentCheck& loaded,
                               PositionEncoding encoding);
nlohmann::json foldingRanges(std::string_view text, const DocumentCheck& loaded);

// The protocol line that holds the checker's line `line` of `text`.
std::int64_t protocolLineOf(std::string_view text, const LineIndex& index, std::int64_t line);

}  // namespace dfn::lsp

#endif  // DFN_LSP_FEATURES_H

// The faults of a document as the protocol's diagnostics.
//
// Each fault is one diagnostic: severity Error, source "dfncheck", the
// fault's stable code, its message exactly as dfncheck prints it (turned
// into UTF-8 by unicodeText) and the range of its line, which the checker
// counts from 0 at LF alone: the whole line, up to its line end; for the end
// of input inside a section, from the open section's "{" line to the end of
// the text. A fault without a line gets the empty range at the start.
// Nothing raises but std::bad_alloc.
#ifndef DFN_LSP_DIAGNOSTICS_H
#define DFN_LSP_DIAGNOSTICS_H

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/error.h"
#include "lsp/positions.h"

namespace dfn::lsp {

// The diagnostics of `faults`, placed in `text`, the text the editor holds.
nlohmann::json diagnosticsOf(const std::vector<CheckError>& faults, std::string_view text,
                             PositionEncoding encoding);

// A hint (severity Hint, source "dfncheck") on the checker's line `line`.
nlohmann::json hintDiagnostic(std::string_view text, const LineIndex& index, std::int64_t line,
                              const std::string& code, const std::string& message,
                              PositionEncoding encoding);

// The message of the hint on a line of blanks inside a section.
inline constexpr const char* kBlankKeyHint = "loaded as an entry with a blank key";

// Checks `text` as the content of the script file `path` and gives its
// diagnostics; `category` is the document's category (-1 for none). After
// the faults come hints (severity Hint, code "blank-key", kBlankKeyHint), in
// line order, on the lines of blanks only (an indented comment line too)
// that the loader keeps as entries whose key is those blanks, in every
// section the checker files.
nlohmann::json checkDocument(std::string_view text, const std::string& path, int category,
                             PositionEncoding encoding);

// The protocol's range object of the byte span [start, end) of `index`.
nlohmann::json rangeJson(const LineIndex& index, std::size_t start, std::size_t end,
                         PositionEncoding encoding);
nlohmann::json positionJson(const Position& position);

}  // namespace dfn::lsp

#endif  // DFN_LSP_DIAGNOSTICS_H

// The findings of a document as the protocol's diagnostics.
//
// Each fault or warning is one diagnostic: severity Error for a fault and
// Warning for a warning, source "dfncheck", its stable code, its message
// exactly as the library gives it (a fault's as dfncheck prints it, a
// warning's alone), turned into UTF-8 by unicodeText, and the range of its
// line, which the checker counts from 0 at LF alone: the whole line, up to
// its line end; for the end of input inside a section, from the open
// section's "{" line to the end of the text. A finding without a line gets
// the empty range at the start. Nothing raises but std::bad_alloc.
#ifndef DFN_LSP_DIAGNOSTICS_H
#define DFN_LSP_DIAGNOSTICS_H

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dfn/error.h"
#include "lsp/positions.h"

namespace dfn::lsp {

// The diagnostics of `findings`, placed in `text`, the text the editor holds.
nlohmann::json diagnosticsOf(const std::vector<CheckError>& findings, std::string_view text,
                             PositionEncoding encoding);

// The byte span of the checker's line `line` of `text`, without its line end
// (the end of the text for a line past the last).
std::pair<std::size_t, std::size_t> checkerLineSpan(const LineIndex& index, std::string_view text,
                                                    std::size_t line);

// The protocol's range object of the byte span [start, end) of `index`.
nlohmann::json rangeJson(const LineIndex& index, std::size_t start, std::size_t end,
                         PositionEncoding encoding);
nlohmann::json positionJson(const Position& position);

}  // namespace dfn::lsp

#endif  // DFN_LSP_DIAGNOSTICS_H

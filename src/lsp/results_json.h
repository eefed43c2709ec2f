// The marshalling of the features' plain results (features.h) into the
// protocol's JSON: the long answers written piece by piece as they are made
// (no tree of the whole answer is built), the short ones as JSON values.
// Nothing raises but std::bad_alloc and what the JsonOut's output raises.
#ifndef DFN_LSP_RESULTS_JSON_H
#define DFN_LSP_RESULTS_JSON_H

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/tags.h"
#include "lsp/features.h"
#include "lsp/json_out.h"
#include "lsp/outline.h"
#include "lsp/positions.h"

namespace dfn::lsp {

// The answers. Those that write stop early, leaving the text unfinished,
// once `stop` says true (asked at each section).
using StopAsked = std::function<bool()>;
void writeDocumentSymbols(JsonOut& out, const CheckedDocument& checked, PositionEncoding encoding,
                          const StopAsked& stop);
void writeFoldingRanges(JsonOut& out, const CheckedDocument& checked, std::size_t limit,
                        const StopAsked& stop);
// SymbolInformation of each section of `sections` that `query` matches.
void writeWorkspaceSymbols(JsonOut& out, const std::vector<WorkspaceSection>& sections,
                           std::string_view query, const StopAsked& stop);
nlohmann::json hoverJson(const std::optional<std::string>& markdown);
nlohmann::json completionJson(std::span<const TagName> names);

}  // namespace dfn::lsp

#endif  // DFN_LSP_RESULTS_JSON_H

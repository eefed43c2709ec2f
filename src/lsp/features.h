// The answers about one document, as plain results: hover, completion, the
// outline (document symbols), folding ranges; and the sections of the data
// directory that a workspace symbol query matches.
//
// Each reads the checked state of one version (outline.h); lines of the
// protocol (which also end at a lone CR) are turned into the checker's
// lines (which end at LF alone) and back. Nothing here knows JSON; the
// marshalling is in results_json.h. Nothing raises but std::bad_alloc.
#ifndef DFN_LSP_FEATURES_H
#define DFN_LSP_FEATURES_H

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/tags.h"
#include "lsp/outline.h"
#include "lsp/positions.h"

namespace dfn::lsp {

// The outline lists every filed section; the entries of the sections are
// listed as their children up to this many in all, in filing order: from
// the first section whose entries would pass the bound on, the sections are
// listed without children.
inline constexpr std::size_t kOutlineEntryBound = 10000;

// Where the copy kept in the store of a key lies, as the data directory's
// check found it.
struct KeptCopy {
  std::string path;
  std::int64_t headerLine = 0;
};

// The markdown shown on hover at `position`: an entry line shows its key's
// tag, the rule of the document's category and the decoded fields; a header
// line the key it is filed under and, when `kept` is given, the copy the
// store keeps. Nothing elsewhere.
std::optional<std::string> hoverText(const CheckedDocument& checked, const Position& position,
                                     const std::optional<KeptCopy>& kept,
                                     PositionEncoding encoding);

// The key of the section whose header is on the protocol line of
// `position`, if any.
std::optional<std::string> headerKeyAt(const CheckedDocument& checked, const Position& position,
                                       PositionEncoding encoding);

// The dictionary's tag names, when `position` is at the start of an entry
// line (before any "="); none elsewhere.
std::span<const TagName> completionAt(const CheckedDocument& checked, const Position& position,
                                      PositionEncoding encoding);

// Whole protocol lines: from the start of `first` to the end of `last`
// (`lastEnd` units in).
struct LineSpan {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t lastEnd = 0;
};

struct OutlineSymbol {
  std::string name;
  std::string detail;
  LineSpan range;
  LineSpan selection;
};

struct OutlineSection {
  OutlineSymbol symbol;
  std::vector<OutlineSymbol> entries;
};

// Hands each section of the outline to `visit`, in filing order, with its
// entries within kOutlineEntryBound; stops when `visit` returns false.
void visitOutline(const CheckedDocument& checked, PositionEncoding encoding,
                  const std::function<bool(const OutlineSection&)>& visit);

// A filed section as a folding range of protocol lines.
struct FoldingSpan {
  std::int64_t startLine = 0;
  std::int64_t endLine = 0;
};

// Hands the folding ranges to `visit`, at most `limit` of them (the first
// ones); stops when `visit` returns false.
void visitFolding(const CheckedDocument& checked, std::size_t limit,
                  const std::function<bool(const FoldingSpan&)>& visit);

// A section of the data directory, as its check filed it.
struct WorkspaceSection {
  std::string header;
  std::string path;
  int category = -1;
  std::int64_t headerLine = 0;
  std::int64_t endLine = 0;
};

// True when `query` matches `name` for "go to symbol in workspace": its
// bytes appear in `name` in their order, not necessarily together, ASCII
// letters compared without case. The empty query matches every name.
bool matchesSymbolQuery(std::string_view name, std::string_view query);

// The protocol line that holds the checker's line `line` of `text`.
std::int64_t protocolLineOf(std::string_view text, const LineIndex& index, std::int64_t line);

}  // namespace dfn::lsp

#endif  // DFN_LSP_FEATURES_H

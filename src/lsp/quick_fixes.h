// The quick fixes of a document's warnings, for textDocument/codeAction.
//
// unknown-key replaces the key with the dictionary's name one edit away
// from it; the text after a "{" moves onto a line of its own below it, the
// text after a "}" onto a line above it; the text after a header becomes a
// comment ("[Item] // extra"); no-equals replaces the first run of blanks
// after the first word with "="; blank-key deletes the blanks before the
// comment. A fix is offered only when the document it makes has that
// warning once less and no finding of any other kind more (each kind
// counted, every warning asked for), so that none causes another. Nothing
// raises but std::bad_alloc.
#ifndef DFN_LSP_QUICK_FIXES_H
#define DFN_LSP_QUICK_FIXES_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/document_findings.h"
#include "lsp/positions.h"

namespace dfn::lsp {

struct FixRequest {
  std::string_view text;  // the document's
  const std::string& uri;
  const std::string& path;
  int category = -1;
  // The protocol lines asked about, both included.
  std::int64_t firstLine = 0;
  std::int64_t lastLine = 0;
};

// The code actions (kind "quickfix") for the warnings of `findings`, the
// findings of `request.text`, on the lines asked about, in their order.
nlohmann::json quickFixes(const FixRequest& request, const Findings& findings,
                          PositionEncoding encoding);

// The first name of the tag dictionary, in its order, one edit away from
// `upperKey` (one byte inserted, removed or changed, or two neighbouring
// bytes swapped); nothing for a key shorter than 4 bytes.
std::optional<std::string_view> nameOneEditAway(std::string_view upperKey);

}  // namespace dfn::lsp

#endif  // DFN_LSP_QUICK_FIXES_H

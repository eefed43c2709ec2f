// What the server reports of a document: its faults and its warnings, in
// the order the reading meets them.
//
// A document's text is checked as a script file of its path (under its
// category's rule) with every fault gathered and the warnings asked for.
// A section filed again under the key of an earlier one of the same check
// gives section-replaced at both: the library's at the replaced section's
// "{", and one at the replacing section's "{" naming what it replaces,
// right after it. The file on disk is checked the same way, from its bytes,
// which hold what an editor drops or decodes (a byte order mark, UTF-16).
// Nothing raises but std::bad_alloc.
#ifndef DFN_LSP_DOCUMENT_FINDINGS_H
#define DFN_LSP_DOCUMENT_FINDINGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"

namespace dfn::lsp {

using Findings = std::vector<CheckError>;

// The findings of `text` as the content of the script file `path` under
// category `category` (-1 for none).
Findings textFindings(std::string_view text, const std::string& path, int category,
                      WarningSet warnings);

// The findings of the bytes of the regular file at `path`; nothing when it
// is not one or cannot be read.
std::optional<Findings> fileFindings(const std::string& path, int category, WarningSet warnings);

// The warnings an editor's text cannot show, since the editor drops or
// decodes the bytes they are about: byte-order-mark, utf-16, nul-byte and
// end-of-file-byte.
bool isByteWarning(FaultCode code);

// The warnings of a category, which a check of one file cannot find:
// section-replaced, extension-not-read, priority-name-unmatched.
bool isCategoryWarning(FaultCode code);

// The findings of an editor's text (`text`) joined with the byte warnings of
// the file's bytes (`bytes`): those of `text` go, those of `bytes` come in
// their place, each before the findings of the text at or after its line.
Findings withByteWarnings(const Findings& text, const Findings& bytes);

// A section as it was filed, for pairing section-replaced warnings.
struct SectionFiling {
  std::string key;  // the upper-cased key
  std::string path;
  std::int64_t startLine = 0;  // of its "{"
};

// After each section-replaced warning of `findings` (at a replaced
// section's "{"), the warning at the replacing section, which is the next
// filing of the same key in `filings` (the filings in their order).
Findings withReplacingSections(Findings findings, const std::vector<SectionFiling>& filings);

}  // namespace dfn::lsp

#endif  // DFN_LSP_DOCUMENT_FINDINGS_H

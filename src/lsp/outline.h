// The checked state of one version of a document: what one check of its
// text found and loaded, kept with the version so that every answer about
// it reads the same check.
//
// The check gathers every fault and the warnings asked for, in the order
// the reading meets them (with the pairing of section-replaced that
// textFindings gives), and keeps the sections the checker files, in filing
// order (a section left open at the end, or dropped by a second "{", is not
// among them), with the lines of their header, "{" and "}" (from 0, at LF
// as the checker counts them) and a share in the loaded section, whose
// entries are decoded under the document's category. It also keeps the text
// it checked and the protocol's line index of that text. Nothing raises but
// std::bad_alloc.
#ifndef DFN_LSP_OUTLINE_H
#define DFN_LSP_OUTLINE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/records.h"
#include "lsp/document_findings.h"
#include "lsp/positions.h"

namespace dfn::lsp {

struct CheckedSection {
  std::shared_ptr<const DataSection> section;
  std::string key;
  std::int64_t headerLine = 0;
  std::int64_t startLine = 0;
  std::int64_t endLine = 0;
};

class CheckedDocument {
 public:
  CheckedDocument(std::shared_ptr<const std::string> text, std::int64_t version)
      : text_(std::move(text)), index_(*text_), version_(version) {}
  CheckedDocument(const CheckedDocument&) = delete;
  CheckedDocument& operator=(const CheckedDocument&) = delete;
  CheckedDocument(CheckedDocument&&) = delete;
  CheckedDocument& operator=(CheckedDocument&&) = delete;
  ~CheckedDocument() = default;

  std::string_view text() const { return *text_; }
  const std::shared_ptr<const std::string>& sharedText() const { return text_; }
  const LineIndex& index() const { return index_; }
  std::int64_t version() const { return version_; }

  Findings findings;                     // of the text, in the order met
  std::vector<CheckedSection> sections;  // in filing order

 private:
  std::shared_ptr<const std::string> text_;
  LineIndex index_;  // views *text_
  std::int64_t version_;
};

// Checks `text` (version `version`) as the script file `path` under
// category `category` (-1 for none) with every fault and `warnings`.
// `superseded` is asked at each section and finding; once it says true the
// check stops and nothing is returned.
std::shared_ptr<const CheckedDocument> checkDocument(std::shared_ptr<const std::string> text,
                                                     std::int64_t version, const std::string& path,
                                                     int category, WarningSet warnings,
                                                     const std::function<bool()>& superseded);

// True when `key` is not empty and holds only blanks (space, tab, vertical tab).
bool isBlankKey(std::string_view key);

}  // namespace dfn::lsp

#endif  // DFN_LSP_OUTLINE_H

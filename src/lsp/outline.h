// The checked state of one version of a document: what one check of its
// text found and filed, kept with the version so that every answer about
// it reads the same check.
//
// The check gathers every fault and the warnings asked for, in the order
// the reading meets them (with the pairing of section-replaced that
// textFindings gives), and notes the sections the checker files, in filing
// order (a section left open at the end, or dropped by a second "{", is not
// among them), with the lines of their header, "{" and "}" (from 0, at LF
// as the checker counts them) and their count of entries. It keeps the
// text it checked and the protocol's line index of that text, which it is
// given (the document's store keeps it up to date edit by edit). The loaded
// entries are not kept (they would take several times the text's memory):
// loadSections checks the lines of the sections asked about again, which
// files them as the whole check did, since a filed section's header line is
// always read outside any section. Nothing raises but std::bad_alloc.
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
  std::string header;  // as written; filed under storeKeyOf(header)
  std::int64_t headerLine = 0;
  std::int64_t startLine = 0;
  std::int64_t endLine = 0;
  std::size_t entryCount = 0;
};

class CheckedDocument {
 public:
  // `lines` is the line index of `*text` (a copy of the index of the string
  // `*text` was copied from will do: it is bound to `*text` here).
  CheckedDocument(std::shared_ptr<const std::string> text, LineIndex lines, std::int64_t version,
                  std::string path, int category)
      : text_(std::move(text)),
        index_(std::move(lines)),
        version_(version),
        path_(std::move(path)),
        category_(category) {
    index_.rebind(*text_);
  }
  CheckedDocument(const CheckedDocument&) = delete;
  CheckedDocument& operator=(const CheckedDocument&) = delete;
  CheckedDocument(CheckedDocument&&) = delete;
  CheckedDocument& operator=(CheckedDocument&&) = delete;
  ~CheckedDocument() = default;

  std::string_view text() const { return *text_; }
  const std::shared_ptr<const std::string>& sharedText() const { return text_; }
  const LineIndex& index() const { return index_; }
  std::int64_t version() const { return version_; }
  const std::string& path() const { return path_; }
  int category() const { return category_; }

  // Of the text, in the order met.
  const Findings& findings() const { return findings_; }
  // In filing order.
  const std::vector<CheckedSection>& sections() const { return sections_; }

 private:
  friend std::shared_ptr<const CheckedDocument> checkDocument(
      std::shared_ptr<const std::string> text, LineIndex lines, std::int64_t version,
      const std::string& path, int category, WarningSet warnings,
      const std::function<bool()>& superseded);

  std::shared_ptr<const std::string> text_;
  LineIndex index_;  // views *text_
  std::int64_t version_;
  std::string path_;
  int category_;
  Findings findings_;
  std::vector<CheckedSection> sections_;
};

// Checks `text` (version `version`, line index `lines`) as the script file
// `path` under category `category` (-1 for none) with every fault and
// `warnings`.
// `superseded` is asked at each section and finding; once it says true the
// check stops and nothing is returned.
std::shared_ptr<const CheckedDocument> checkDocument(std::shared_ptr<const std::string> text,
                                                     LineIndex lines, std::int64_t version,
                                                     const std::string& path, int category,
                                                     WarningSet warnings,
                                                     const std::function<bool()>& superseded);

// The sections `first` to `last` (indexes of checked.sections, both
// included) loaded again with their entries, in their order; each entry's
// line is from 0 at the header of `first`, whose line is `lineOffset`.
struct LoadedSections {
  std::vector<std::shared_ptr<const DataSection>> sections;
  std::int64_t lineOffset = 0;
};
LoadedSections loadSections(const CheckedDocument& checked, std::size_t first, std::size_t last);

// True when `key` is not empty and holds only blanks (space, tab, vertical tab).
bool isBlankKey(std::string_view key);

}  // namespace dfn::lsp

#endif  // DFN_LSP_OUTLINE_H

// What a check of one document loads: its faults and its filed sections.
//
// The sections are those the checker files, in filing order (a section left
// open at the end, or dropped by a second "{", is not among them), with the
// lines of their header, "{" and "}" (from 0, at LF as the checker counts
// them) and, when asked for, their entries as the loader decodes them under
// the document's category. Nothing raises but std::bad_alloc.
#ifndef DFN_LSP_OUTLINE_H
#define DFN_LSP_OUTLINE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/error.h"
#include "dfn/tags.h"

namespace dfn::lsp {

struct OutlineEntry {
  std::int64_t line = 0;
  std::string rawLine;
  std::string key;
  std::string upperKey;
  std::string value;
  TagId tagId = -1;
  std::string tagText;
  std::string convertedText;
  std::int32_t convertedNumber = 0;
};

struct OutlineSection {
  std::string header;
  std::string key;
  std::int64_t headerLine = 0;
  std::int64_t startLine = 0;
  std::int64_t endLine = 0;
  std::vector<OutlineEntry> entries;  // every entry, when asked for
};

struct DocumentCheck {
  std::vector<CheckError> faults;
  std::vector<OutlineSection> sections;
};

// Checks `text` as the script file `path` under category `category` (-1 for
// none).
DocumentCheck checkOutline(std::string_view text, const std::string& path, int category,
                           bool withEntries);

// True when `key` is not empty and holds only blanks (space, tab, vertical tab).
bool isBlankKey(std::string_view key);

}  // namespace dfn::lsp

#endif  // DFN_LSP_OUTLINE_H

#include "lsp/outline.h"

#include <algorithm>

#include "dfn/check.h"
#include "dfn/query.h"

namespace dfn::lsp {

bool isBlankKey(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(),
                                     [](char c) { return c == ' ' || c == '\t' || c == '\v'; });
}

DocumentCheck checkOutline(std::string_view text, const std::string& path, int category,
                           bool withEntries) {
  DocumentCheck result;
  CheckContext context;
  context.categoryNumber = category;
  context.filed = [&](const FiledSection& filed) {
    if (!withEntries) {
      return;
    }
    OutlineSection section;
    section.header = filed.section.header();
    section.key = filed.key;
    section.headerLine = filed.headerLine;
    section.startLine = filed.section.lineNumber();
    section.endLine = filed.endLine;
    for (const KeyValue& entry : entriesOf(filed.section)) {
      section.entries.push_back({entry.lineNumber, std::string(entry.rawLine),
                                 std::string(entry.key), std::string(entry.upperKey),
                                 std::string(entry.value), entry.tagId, std::string(entry.tagText),
                                 std::string(entry.convertedText), entry.convertedNumber});
    }
    result.sections.push_back(std::move(section));
  };
  result.faults = checkTextAll(context, text, path);
  return result;
}

}  // namespace dfn::lsp

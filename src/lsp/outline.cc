#include "lsp/outline.h"

#include <algorithm>
#include <utility>

#include "dfn/query.h"

namespace dfn::lsp {
namespace {

// Raised from the check's callbacks to end a check whose version is
// superseded.
struct Superseded {};

// The store's own share in the section just filed; a copy when the store
// holds another (which it never should).
std::shared_ptr<const DataSection> shareOf(const CheckContext& context, const FiledSection& filed) {
  std::shared_ptr<const DataSection> held = findSection(context.sectionStore, filed.key);
  if (held.get() == &filed.section) {
    return held;
  }
  return std::make_shared<const DataSection>(filed.section);
}

}  // namespace

bool isBlankKey(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(),
                                     [](char c) { return c == ' ' || c == '\t' || c == '\v'; });
}

std::shared_ptr<const CheckedDocument> checkDocument(std::shared_ptr<const std::string> text,
                                                     std::int64_t version, const std::string& path,
                                                     int category, WarningSet warnings,
                                                     const std::function<bool()>& superseded) {
  auto checked = std::make_shared<CheckedDocument>(std::move(text), version);
  std::vector<SectionFiling> filings;
  CheckContext context;
  context.categoryNumber = category;
  context.filed = [&](const FiledSection& filed) {
    if (superseded()) {
      throw Superseded{};
    }
    filings.push_back({std::string(filed.key), std::string(filed.section.filePath()),
                       filed.section.lineNumber()});
    checked->sections.push_back({shareOf(context, filed), std::string(filed.key), filed.headerLine,
                                 filed.section.lineNumber(), filed.endLine});
  };
  CheckOptions options;
  options.allFaults = true;
  options.warnings = warnings;
  Findings findings;
  try {
    checkText(context, checked->text(), path, options, [&](const CheckError& finding) {
      if (superseded()) {
        throw Superseded{};
      }
      findings.push_back(finding);
    });
  } catch (const Superseded&) {
    return nullptr;
  }
  checked->findings = withReplacingSections(std::move(findings), filings);
  return checked;
}

}  // namespace dfn::lsp

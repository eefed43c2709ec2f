#include "lsp/outline.h"

#include <algorithm>
#include <utility>

namespace dfn::lsp {
namespace {

// Raised from the check's callbacks to end a check whose version is
// superseded.
struct Superseded {};

// The byte offset of the start of the checker's line `line` of `checked`'s
// text (its size past the last line).
std::size_t offsetOfCheckerLine(const CheckedDocument& checked, std::int64_t line) {
  const LineIndex& index = checked.index();
  if (index.hasLoneCarriageReturn()) {
    return offsetOfFeedLine(checked.text(), static_cast<std::size_t>(line));
  }
  if (static_cast<std::uint64_t>(line) >= index.lineCount()) {
    return checked.text().size();
  }
  return index.offsetOf({line, 0}, PositionEncoding::Utf8);
}

}  // namespace

bool isBlankKey(std::string_view key) {
  // The test for empty is needed because std::all_of is true for an empty range.
  return !key.empty() && std::all_of(key.begin(), key.end(),
                                     [](char c) { return c == ' ' || c == '\t' || c == '\v'; });
}

std::shared_ptr<const CheckedDocument> checkDocument(std::shared_ptr<const std::string> text,
                                                     LineIndex lines, std::int64_t version,
                                                     const std::string& path, int category,
                                                     WarningSet warnings,
                                                     const std::function<bool()>& superseded) {
  auto checked =
      std::make_shared<CheckedDocument>(std::move(text), std::move(lines), version, path, category);
  std::vector<SectionFiling> filings;
  CheckContext context;
  context.categoryNumber = category;
  context.filed = [&](const FiledSection& filed) {
    if (superseded()) {
      throw Superseded{};
    }
    filings.push_back({std::string(filed.key), std::string(filed.section.filePath()),
                       filed.section.lineNumber()});
    checked->sections_.push_back({filed.section.header(), filed.headerLine,
                                  filed.section.lineNumber(), filed.endLine,
                                  filed.section.entryCount()});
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
  checked->findings_ = withReplacingSections(std::move(findings), filings);
  return checked;
}

LoadedSections loadSections(const CheckedDocument& checked, std::size_t first, std::size_t last) {
  LoadedSections loaded;
  const std::int64_t from = checked.sections()[first].headerLine;
  const std::size_t start = offsetOfCheckerLine(checked, from);
  const std::size_t end = offsetOfCheckerLine(checked, checked.sections()[last].endLine + 1);
  loaded.lineOffset = from;
  CheckContext context;
  context.categoryNumber = checked.category();
  context.filed = [&](const FiledSection& filed) {
    loaded.sections.push_back(std::make_shared<const DataSection>(filed.section));
  };
  CheckOptions options;
  options.allFaults = true;
  checkText(context, checked.text().substr(start, end - start), checked.path(), options,
            [](const CheckError&) {});
  return loaded;
}

}  // namespace dfn::lsp

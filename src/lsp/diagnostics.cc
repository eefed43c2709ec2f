#include "lsp/diagnostics.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dfn/check.h"
#include "dfn/query.h"
#include "dfn/unicode_text.h"

namespace dfn::lsp {
namespace {

constexpr int kSeverityError = 1;
constexpr int kSeverityHint = 4;

// The byte span of the checker's line `line` of `text`, without its line end.
std::pair<std::size_t, std::size_t> feedLineSpan(const LineIndex& index, std::string_view text,
                                                 std::size_t line) {
  std::size_t start = 0;
  if (!index.hasLoneCarriageReturn()) {
    if (line >= index.lineCount()) {
      return {text.size(), text.size()};
    }
    start = index.offsetOf({static_cast<std::int64_t>(line), 0}, PositionEncoding::Utf8);
    return {start, start + index.line(line).size()};
  }
  start = offsetOfFeedLine(text, line);
  std::size_t end = std::min(text.find('\n', start), text.size());
  if (end > start && text[end - 1] == '\r' && end < text.size()) {
    --end;
  }
  return {start, end};
}

}  // namespace

nlohmann::json positionJson(const Position& position) {
  return {{"line", position.line}, {"character", position.character}};
}

nlohmann::json rangeJson(const LineIndex& index, std::size_t start, std::size_t end,
                         PositionEncoding encoding) {
  return {{"start", positionJson(index.positionOf(start, encoding))},
          {"end", positionJson(index.positionOf(end, encoding))}};
}

nlohmann::json diagnosticsOf(const std::vector<CheckError>& faults, std::string_view text,
                             PositionEncoding encoding) {
  const LineIndex index(text);
  nlohmann::json diagnostics = nlohmann::json::array();
  for (const CheckError& fault : faults) {
    std::size_t start = 0;
    std::size_t end = 0;
    if (fault.line() && *fault.line() >= 0) {
      const auto span = feedLineSpan(index, text, static_cast<std::size_t>(*fault.line()));
      start = span.first;
      end = fault.code() == FaultCode::EndOfInputInSection ? text.size() : span.second;
    }
    diagnostics.push_back({{"range", rangeJson(index, start, end, encoding)},
                           {"severity", kSeverityError},
                           {"source", "dfncheck"},
                           {"code", std::string(faultCodeName(fault.code()))},
                           {"message", unicodeText(fault.what())}});
  }
  return diagnostics;
}

void addBlankKeyHints(const SectionStore& store, std::string_view text, PositionEncoding encoding,
                      nlohmann::json& diagnostics) {
  std::vector<std::int64_t> lines;
  for (const auto& [key, section] : store) {
    for (const KeyValue& entry : entriesOf(*section)) {
      if (!entry.rawLine.empty() &&
          entry.rawLine.find_first_not_of(" \t\v") == std::string_view::npos) {
        lines.push_back(entry.lineNumber);
      }
    }
  }
  std::sort(lines.begin(), lines.end());
  const LineIndex index(text);
  for (const std::int64_t line : lines) {
    const auto span = feedLineSpan(index, text, static_cast<std::size_t>(line));
    diagnostics.push_back({{"range", rangeJson(index, span.first, span.second, encoding)},
                           {"severity", kSeverityHint},
                           {"source", "dfncheck"},
                           {"code", "blank-key"},
                           {"message", "loaded as an entry with a blank key"}});
  }
}

nlohmann::json checkDocument(std::string_view text, const std::string& path, int category,
                             PositionEncoding encoding) {
  CheckContext context;
  context.categoryNumber = category;
  const std::vector<CheckError> faults = checkTextAll(context, text, path);
  nlohmann::json diagnostics = diagnosticsOf(faults, text, encoding);
  addBlankKeyHints(context.sectionStore, text, encoding, diagnostics);
  return diagnostics;
}

}  // namespace dfn::lsp

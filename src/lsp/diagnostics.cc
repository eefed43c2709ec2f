/*
 * Turns the checker's faults and blank-key lines into diagnostics for the editor. checkDocument()
 * runs the check once, gives the faults to diagnosticsOf() and appends the hints after them. Both
 * kinds are placed the same way: feedLineSpan() finds the bytes of a checker line, and rangeJson()
 * turns those bytes into positions in the client's encoding. The text passed in must therefore be
 * the text that was checked, or the lines point elsewhere.
 */
#include "lsp/diagnostics.h"

#include <algorithm>

#include "dfn/check.h"
#include "dfn/unicode_text.h"
#include "lsp/outline.h"

namespace dfn::lsp {
namespace {

constexpr int kSeverityError = 1;
constexpr int kSeverityHint = 4;

// The byte span of the checker's line `line` of `text`, without its line end.
std::pair<std::size_t, std::size_t> feedLineSpan(const LineIndex& index, std::string_view text,
                                                 std::size_t line) {
  std::size_t start = 0;
  // Without a lone CR, the index and the checker split the text into the same lines, so the index
  // can answer directly.
  if (!index.hasLoneCarriageReturn()) {
    if (line >= index.lineCount()) {
      return {text.size(), text.size()};
    }
    start = index.offsetOf({static_cast<std::int64_t>(line), 0}, PositionEncoding::Utf8);
    return {start, start + index.line(line).size()};
  }
  start = offsetOfFeedLine(text, line);
  std::size_t end = std::min(text.find('\n', start), text.size());
  // A CR is dropped only when an LF follows it; one at the very end of the text belongs to the
  // line.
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
      // Input that ends inside a section is marked from the fault's line to the end of the text,
      // not on that line alone.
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

nlohmann::json hintDiagnostic(std::string_view text, const LineIndex& index, std::int64_t line,
                              const std::string& code, const std::string& message,
                              PositionEncoding encoding) {
  // A negative line is raised to 0 first, since the cast to size_t would make it a huge number.
  const auto span =
      feedLineSpan(index, text, static_cast<std::size_t>(std::max<std::int64_t>(line, 0)));
  return {{"range", rangeJson(index, span.first, span.second, encoding)},
          {"severity", kSeverityHint},
          {"source", "dfncheck"},
          {"code", code},
          {"message", unicodeText(message)}};
}

nlohmann::json checkDocument(std::string_view text, const std::string& path, int category,
                             PositionEncoding encoding) {
  const DocumentCheck loaded = checkOutline(text, path, category, false);
  nlohmann::json diagnostics = diagnosticsOf(loaded.faults, text, encoding);
  // The index scans the text again, so it is built only when there is a hint to place.
  if (!loaded.blankKeyLines.empty()) {
    const LineIndex index(text);
    for (const std::int64_t line : loaded.blankKeyLines) {
      diagnostics.push_back(
          hintDiagnostic(text, index, line, "blank-key", kBlankKeyHint, encoding));
    }
  }
  return diagnostics;
}

}  // namespace dfn::lsp

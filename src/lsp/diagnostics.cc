#include "lsp/diagnostics.h"

#include <algorithm>

#include "dfn/unicode_text.h"

namespace dfn::lsp {
namespace {

constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;

}  // namespace

std::pair<std::size_t, std::size_t> checkerLineSpan(const LineIndex& index, std::string_view text,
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

nlohmann::json positionJson(const Position& position) {
  return {{"line", position.line}, {"character", position.character}};
}

nlohmann::json rangeJson(const LineIndex& index, std::size_t start, std::size_t end,
                         PositionEncoding encoding) {
  return {{"start", positionJson(index.positionOf(start, encoding))},
          {"end", positionJson(index.positionOf(end, encoding))}};
}

nlohmann::json diagnosticsOf(const std::vector<CheckError>& findings, std::string_view text,
                             PositionEncoding encoding) {
  const LineIndex index(text);
  nlohmann::json diagnostics = nlohmann::json::array();
  for (const CheckError& finding : findings) {
    std::size_t start = 0;
    std::size_t end = 0;
    if (finding.line() && *finding.line() >= 0) {
      const auto span = checkerLineSpan(index, text, static_cast<std::size_t>(*finding.line()));
      start = span.first;
      end = finding.code() == FaultCode::EndOfInputInSection ? text.size() : span.second;
    }
    const bool warning = finding.severity() == Severity::Warning;
    diagnostics.push_back({{"range", rangeJson(index, start, end, encoding)},
                           {"severity", warning ? kSeverityWarning : kSeverityError},
                           {"source", "dfncheck"},
                           {"code", std::string(faultCodeName(finding.code()))},
                           {"message", unicodeText(finding.what())}});
  }
  return diagnostics;
}

}  // namespace dfn::lsp

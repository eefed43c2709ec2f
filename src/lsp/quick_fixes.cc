#include "lsp/quick_fixes.h"

#include <algorithm>
#include <map>
#include <utility>

#include "dfn/tags.h"
#include "lsp/diagnostics.h"
#include "lsp/features.h"

namespace dfn::lsp {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }
bool isWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmedLeft(std::string_view text) {
  while (!text.empty() && isWhite(text.front())) {
    text.remove_prefix(1);
  }
  return text;
}

std::string upperCased(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return upper;
}

bool oneEditApart(std::string_view a, std::string_view b) {
  if (a == b) {
    return false;
  }
  if (a.size() < b.size()) {
    std::swap(a, b);
  }
  std::size_t i = 0;
  while (i < b.size() && a[i] == b[i]) {
    ++i;
  }
  if (a.size() == b.size() + 1) {
    return a.substr(i + 1) == b.substr(i);
  }
  if (a.size() != b.size()) {
    return false;
  }
  if (a.substr(i + 1) == b.substr(i + 1)) {
    return true;  // one byte changed
  }
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
         a.substr(i + 2) == b.substr(i + 2);
}

struct Fix {
  std::string title;
  std::string line;  // the line's new text, line ends included
};

// The fix of `code` on the line `line` (without its line end); `newline`
// is the document's line end.
std::optional<Fix> fixOf(FaultCode code, std::string_view line, std::string_view newline) {
  const std::size_t first = std::min(line.size(), line.find_first_not_of(" \t\v"));
  switch (code) {
    case FaultCode::UnknownKey: {
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) {
        return std::nullopt;
      }
      std::size_t end = equals;
      while (end > first && isWhite(line[end - 1])) {
        --end;
      }
      const std::string_view key = line.substr(first, end - first);
      const std::optional<std::string_view> name = nameOneEditAway(upperCased(key));
      if (!name) {
        return std::nullopt;
      }
      return Fix{
          "Replace '" + std::string(key) + "' with " + std::string(*name),
          std::string(line.substr(0, first)) + std::string(*name) + std::string(line.substr(end))};
    }
    case FaultCode::TextAfterBrace: {
      if (first >= line.size()) {
        return std::nullopt;
      }
      const std::string brace(line.substr(0, first + 1));
      const std::string rest(trimmedLeft(line.substr(first + 1)));
      if (line[first] == '{') {
        return Fix{"Move the text after \"{\" onto a line below it",
                   brace + std::string(newline) + rest};
      }
      return Fix{"Move the text after \"}\" onto a line above it",
                 rest + std::string(newline) + brace};
    }
    case FaultCode::TextAfterHeader: {
      const std::size_t bracket = line.find(']');
      if (bracket == std::string_view::npos) {
        return std::nullopt;
      }
      return Fix{"Make the text after the header a comment",
                 std::string(line.substr(0, bracket + 1)) + " // " +
                     std::string(trimmedLeft(line.substr(bracket + 1)))};
    }
    case FaultCode::NoEquals: {
      std::size_t word = first;
      while (word < line.size() && !isBlank(line[word])) {
        ++word;
      }
      std::size_t blanks = word;
      while (blanks < line.size() && isBlank(line[blanks])) {
        ++blanks;
      }
      if (blanks == word || blanks == line.size()) {
        return std::nullopt;
      }
      return Fix{"Write \"=\" after '" + std::string(line.substr(first, word - first)) + "'",
                 std::string(line.substr(0, word)) + "=" + std::string(line.substr(blanks))};
    }
    case FaultCode::BlankKey:
      return Fix{"Delete the blanks", std::string(line.substr(first))};
    default:
      return std::nullopt;
  }
}

// How many findings of each code `findings` holds.
std::map<FaultCode, int> countsOf(const Findings& findings) {
  std::map<FaultCode, int> counts;
  for (const CheckError& finding : findings) {
    ++counts[finding.code()];
  }
  return counts;
}

// Whether the findings `after` the fix have one `code` less than `before`
// and nothing else more.
bool fixesOnlyIt(FaultCode code, const std::map<FaultCode, int>& before, const Findings& after) {
  const std::map<FaultCode, int> counts = countsOf(after);
  for (const auto& [kind, count] : counts) {
    const auto was = before.find(kind);
    const int had = was == before.end() ? 0 : was->second;
    if (kind == code ? count >= had : count > had) {
      return false;
    }
  }
  return before.contains(code);
}

}  // namespace

std::optional<std::string_view> nameOneEditAway(std::string_view upperKey) {
  if (upperKey.size() < 4) {
    return std::nullopt;
  }
  for (const TagName& tag : tagNames()) {
    if (oneEditApart(upperKey, tag.name)) {
      return tag.name;
    }
  }
  return std::nullopt;
}

nlohmann::json quickFixes(const FixRequest& request, const Findings& findings,
                          PositionEncoding encoding) {
  nlohmann::json actions = nlohmann::json::array();
  const std::string_view text = request.text;
  const LineIndex index(text);
  std::optional<std::map<FaultCode, int>> before;
  for (const CheckError& finding : findings) {
    if (finding.severity() != Severity::Warning || !finding.line()) {
      continue;
    }
    const std::int64_t line = protocolLineOf(text, index, *finding.line());
    if (line < request.firstLine || line > request.lastLine) {
      continue;
    }
    const auto [start, end] =
        checkerLineSpan(index, text, static_cast<std::size_t>(*finding.line()));
    const std::string_view newline = text.substr(end).starts_with("\r\n") ? "\r\n" : "\n";
    const std::optional<Fix> fix = fixOf(finding.code(), text.substr(start, end - start), newline);
    if (!fix) {
      continue;
    }
    std::string fixed(text);
    fixed.replace(start, end - start, fix->line);
    if (!before) {
      before = countsOf(textFindings(text, request.path, request.category, WarningSet::all()));
    }
    if (!fixesOnlyIt(finding.code(), *before,
                     textFindings(fixed, request.path, request.category, WarningSet::all()))) {
      continue;
    }
    const nlohmann::json edit = {{"range", rangeJson(index, start, end, encoding)},
                                 {"newText", fix->line}};
    actions.push_back({{"title", fix->title},
                       {"kind", "quickfix"},
                       {"diagnostics", diagnosticsOf({finding}, text, encoding)},
                       {"isPreferred", true},
                       {"edit", {{"changes", {{request.uri, nlohmann::json::array({edit})}}}}}});
  }
  return actions;
}

}  // namespace dfn::lsp

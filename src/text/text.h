// Text helpers shared by the checker, entry decoding and the priority list.
//
// All work on byte strings; no encoding is interpreted and nothing raises.
// The trims return views into their argument. The per-line helpers are
// defined here so that they are inlined into the line loop.
#ifndef DFN_TEXT_TEXT_H
#define DFN_TEXT_TEXT_H

#include <algorithm>
#include <string>
#include <string_view>

namespace dfn {

// The space class of the "C" locale: space, \t, \n, \v, \f, \r.
constexpr bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The blanks of line cleaning: space, \t and \v (not \f, \r).
constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }

constexpr char toUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Without the trailing run of white space (as "\s+$" replaced by nothing).
inline std::string_view trimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && isWhitespace(text[end - 1])) {
    --end;
  }
  return text.substr(0, end);
}

// Without the leading run of white space (as "^\s+" replaced by nothing).
inline std::string_view trimLeft(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && isWhitespace(text[begin])) {
    ++begin;
  }
  return text.substr(begin);
}

// trimLeft(trimRight(text)).
inline std::string_view trimWhitespace(std::string_view text) { return trimLeft(trimRight(text)); }

// Cuts the line before its first "//", then strips the leading and trailing
// blanks unless the line consists of blanks only, which stays as it is.
inline std::string_view cleanLine(std::string_view line) {
  for (std::size_t slash = line.find('/'); slash != std::string_view::npos;
       slash = line.find('/', slash + 1)) {
    if (slash + 1 < line.size() && line[slash + 1] == '/') {
      line = line.substr(0, slash);
      break;
    }
  }
  std::size_t begin = 0;
  while (begin < line.size() && isBlank(line[begin])) {
    ++begin;
  }
  if (begin == line.size()) {
    return line;  // empty, or blanks only: left as it is
  }
  std::size_t end = line.size();
  while (isBlank(line[end - 1])) {
    --end;
  }
  return line.substr(begin, end - begin);
}

// Checked for every key: stops at the first a-z, which most keys that hold one
// have near their start.
inline bool hasLowerAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}
void upperCaseInPlace(std::string& text);
std::string upperCased(std::string_view text);

}  // namespace dfn

#endif  // DFN_TEXT_TEXT_H

// Text helpers shared by the checker, entry decoding and the priority list.
//
// All work on byte strings; no encoding is interpreted and nothing raises.
// The trims return views into their argument.
#ifndef DFN_SCRIPT_TEXT_H
#define DFN_SCRIPT_TEXT_H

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
std::string_view trimRight(std::string_view text);
// Without the leading run of white space (as "^\s+" replaced by nothing).
std::string_view trimLeft(std::string_view text);
// trimLeft(trimRight(text)).
std::string_view trimWhitespace(std::string_view text);

// Cuts the line before its first "//", then strips the leading and trailing
// blanks unless the line consists of blanks only, which stays as it is.
std::string_view cleanLine(std::string_view line);

bool hasLowerAscii(std::string_view text);
void upperCaseInPlace(std::string& text);
std::string upperCased(std::string_view text);

}  // namespace dfn

#endif  // DFN_SCRIPT_TEXT_H

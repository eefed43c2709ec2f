/*
 * Trims and upper-cases byte strings. The trims only move the ends of a view, so nothing is copied
 * and the caller's bytes must outlive the result; upperCased makes a new string.
 */
#include "script/text.h"

#include <algorithm>

namespace dfn {

std::string_view trimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && isWhitespace(text[end - 1])) {
    --end;
  }
  return text.substr(0, end);
}

std::string_view trimLeft(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && isWhitespace(text[begin])) {
    ++begin;
  }
  return text.substr(begin);
}

std::string_view trimWhitespace(std::string_view text) { return trimLeft(trimRight(text)); }

std::string_view cleanLine(std::string_view line) {
  const std::size_t comment = line.find("//");
  if (comment != std::string_view::npos) {
    line = line.substr(0, comment);
  }
  std::size_t begin = 0;
  while (begin < line.size() && isBlank(line[begin])) {
    ++begin;
  }
  if (begin == line.size()) {
    // A line of two blanks and then "// note" has been cut to the two blanks, which are returned,
    // not an empty view.
    return line;  // empty, or blanks only: left as it is
  }
  std::size_t end = line.size();
  // Needs no lower bound: the non-blank byte at `begin` stops it.
  while (isBlank(line[end - 1])) {
    --end;
  }
  return line.substr(begin, end - begin);
}

bool hasLowerAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

void upperCaseInPlace(std::string& text) {
  for (char& c : text) {
    c = toUpperAscii(c);
  }
}

std::string upperCased(std::string_view text) {
  std::string result(text);
  upperCaseInPlace(result);
  return result;
}

}  // namespace dfn

/*
 * Reads one or two integers from a text split at its first separator, with fallback numbers in
 * place of errors.
 */
#include "tags/entry_split.h"

#include "text/integer_text.h"

namespace dfn {

std::int32_t firstOfNumberPair(std::string_view text, char separator) {
  const std::size_t position = text.find(separator);
  if (position == std::string_view::npos) {
    return 0;
  }
  return parseInt32(text.substr(0, position), NumberBase::Detect).value_or(0);
}

NumberPair splitNumberPair(std::string_view text, char separator) {
  NumberPair pair;
  const std::size_t position = text.find(separator);
  if (position == std::string_view::npos) {
    return pair;
  }
  pair.first = parseInt32(text.substr(0, position), NumberBase::Detect).value_or(0);
  const std::string_view rest = text.substr(position + 1);
  // With a space as separator, "5 7" gives (5, 7), while "5 " and "5 x" both give (5, 5).
  pair.second =
      rest.empty() ? pair.first : parseInt32(rest, NumberBase::Detect).value_or(pair.first);
  return pair;
}

}  // namespace dfn

// Splitting an entry line into key and value, and a value into two numbers.
//
// Both return views into their argument (an empty part views its end) and
// never raise.
#ifndef DFN_TAGS_ENTRY_SPLIT_H
#define DFN_TAGS_ENTRY_SPLIT_H

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace dfn {

struct KeyAndValue {
  std::string_view key;
  std::string_view value;
};

// At the first `delimiter`: the trimmed text before it and the trimmed text
// after it. Without one, the whole text (not trimmed) and an empty value.
// Inlined into entry decoding, which calls it for every entry line.
inline KeyAndValue splitAtDelimiter(std::string_view text, char delimiter) {
  const std::size_t position = text.find(delimiter);
  if (position == std::string_view::npos) {
    return {text, text.substr(text.size())};
  }
  return {trimWhitespace(text.substr(0, position)), trimWhitespace(text.substr(position + 1))};
}

struct NumberPair {
  std::int32_t first = 0;
  std::int32_t second = 0;
};

// At the first `separator`: the number before it (0 when it is none) and the
// number after it (`first` when it is none or nothing follows), each read as
// the C library reads an integer of base 0 within 32 bits. Without a
// separator, (0, 0).
NumberPair splitNumberPair(std::string_view text, char separator);

// splitNumberPair(text, separator).first, without reading the second number.
std::int32_t firstOfNumberPair(std::string_view text, char separator);

}  // namespace dfn

#endif  // DFN_TAGS_ENTRY_SPLIT_H

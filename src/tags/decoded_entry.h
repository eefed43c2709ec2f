// What entry decoding makes of one entry line, before the checker stores it.
#ifndef DFN_TAGS_DECODED_ENTRY_H
#define DFN_TAGS_DECODED_ENTRY_H

#include <cstdint>
#include <string_view>

#include "dfn/tags.h"

namespace dfn::internal {

// `key` and `value` view the decoded line.
struct DecodedEntry {
  enum class Converted : std::uint8_t { Value, Empty, UpperValue };

  std::string_view key;
  std::string_view value;
  TagId tagId = -1;
  bool tagTextIsUpper = false;
  Converted converted = Converted::Value;
  std::int32_t convertedNumber = 0;
};

}  // namespace dfn::internal

#endif  // DFN_TAGS_DECODED_ENTRY_H

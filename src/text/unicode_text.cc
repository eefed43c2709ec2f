/*
 * Makes valid UTF-8 out of bytes of unknown encoding. The loop takes one piece at a time off the
 * front: a well-formed sequence is copied unchanged, and a byte that starts none is written as the
 * code point of its own value. No input is refused, and empty input gives an empty string.
 */
#include "dfn/unicode_text.h"

#include <cstddef>
#include <cstdint>

namespace dfn {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0.
std::size_t sequenceLength(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80U) {
    return 1;
  }
  std::size_t length = 0;
  // The bounds of the second byte exclude overlong forms, surrogates and
  // code points above U+10FFFF.
  unsigned char low = 0x80U;
  unsigned char high = 0xBFU;
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
    low = lead == 0xE0U ? 0xA0U : low;
    high = lead == 0xEDU ? 0x9FU : high;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
    low = lead == 0xF0U ? 0x90U : low;
    high = lead == 0xF4U ? 0x8FU : high;
  } else {
    return 0;
  }
  // Refuses a sequence cut short by the end of input before its missing bytes are read.
  if (bytes.size() < length) {
    return 0;
  }
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second < low || second > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(static_cast<unsigned char>(bytes[i]))) {
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string unicodeText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = sequenceLength(bytes);
    if (length > 0) {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[0]);
    // 0xE9 becomes 0xC3 0xA9. Two bytes are enough, and bytes below 0x80 were already copied
    // above.
    text.push_back(static_cast<char>(0xC0U | (byte >> 6U)));
    text.push_back(static_cast<char>(0x80U | (byte & 0x3FU)));
    bytes.remove_prefix(1);
  }
  return text;
}

}  // namespace dfn

/*
 * Reads a signed 32-bit integer from the front of a text, past leading whitespace and a sign, and
 * ignores whatever follows the last digit.
 */
#include "script/integer_text.h"

#include "script/text.h"

namespace dfn {
namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'Z') {
    return c - 'A' + 10;
  }
  // Above every radix used here, so the digit loop stops at this character.
  return 99;
}

constexpr std::uint64_t kNegativeLimit = 2147483648U;  // magnitude of INT32_MIN

}  // namespace

std::optional<std::int32_t> parseInt32(std::string_view text, NumberBase base) {
  std::size_t i = 0;
  while (i < text.size() && isWhitespace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned radix = 10;
  if (base == NumberBase::Detect && i < text.size() && text[i] == '0') {
    // Without a hex digit after the "x" the prefix does not count: "0xg" is read as octal 0 and
    // stops at the "x".
    const bool hexPrefix = i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                           digitValue(text[i + 2]) < 16;
    if (hexPrefix) {
      radix = 16;
      i += 2;
    } else {
      radix = 8;  // the "0" itself is an octal digit
    }
  }
  std::uint64_t magnitude = 0;
  bool tooLarge = false;
  const std::size_t firstDigit = i;
  for (; i < text.size(); ++i) {
    const auto digit = static_cast<unsigned>(digitValue(text[i]));
    if (digit >= radix) {
      break;
    }
    magnitude = magnitude * radix + digit;
    if (magnitude > kNegativeLimit) {
      tooLarge = true;
      // Kept this small, the next multiplication by at most 16 cannot overflow 64 bits.
      magnitude = kNegativeLimit + 1;  // saturate; the digits are still consumed
    }
  }
  // "-2147483648" passes and "2147483648" does not, as the negative range reaches one further.
  if (i == firstDigit || tooLarge || magnitude > (negative ? kNegativeLimit : kNegativeLimit - 1)) {
    return std::nullopt;
  }
  const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
}

}  // namespace dfn

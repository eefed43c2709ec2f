#include "text/integer_text.h"

#include <array>
#include <cstddef>

#include "text/text.h"

namespace dfn {
namespace {

// The value of each byte as a digit of bases up to 36 (a-z and A-Z are 10 to
// 35), 99 for a byte that is none: one load per digit instead of three range
// tests, on the path of every number an entry value holds.
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(99);
  for (std::size_t digit = 0; digit < 10; ++digit) {
    values['0' + digit] = static_cast<std::uint8_t>(digit);
  }
  for (std::size_t letter = 0; letter < 26; ++letter) {
    values['a' + letter] = static_cast<std::uint8_t>(10 + letter);
    values['A' + letter] = static_cast<std::uint8_t>(10 + letter);
  }
  return values;
}();

unsigned digitValue(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

constexpr std::uint64_t kNegativeLimit = 2147483648U;  // magnitude of INT32_MIN

struct Digits {
  std::uint64_t magnitude = 0;  // kNegativeLimit + 1 when it is larger than that
  std::size_t end = 0;          // where the digits end
};

// The run of base-`Radix` digits from `i` on. A constant radix lets the
// compiler multiply by shifts and adds, on the path of every number.
template <unsigned Radix>
Digits readDigits(std::string_view text, std::size_t i) {
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const unsigned digit = digitValue(text[i]);
    if (digit >= Radix) {
      break;
    }
    magnitude = magnitude * Radix + digit;
    if (magnitude > kNegativeLimit) {
      magnitude = kNegativeLimit + 1;  // saturate; the digits are still consumed
    }
  }
  return {magnitude, i};
}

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
    const bool hexPrefix = i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                           digitValue(text[i + 2]) < 16;
    if (hexPrefix) {
      radix = 16;
      i += 2;
    } else {
      radix = 8;  // the "0" itself is an octal digit
    }
  }
  const std::size_t firstDigit = i;
  Digits digits;
  switch (radix) {
    case 10:
      digits = readDigits<10>(text, i);
      break;
    case 16:
      digits = readDigits<16>(text, i);
      break;
    default:
      digits = readDigits<8>(text, i);
      break;
  }
  const std::uint64_t magnitude = digits.magnitude;
  if (digits.end == firstDigit || magnitude > (negative ? kNegativeLimit : kNegativeLimit - 1)) {
    return std::nullopt;
  }
  const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
}

}  // namespace dfn

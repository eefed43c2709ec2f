// parseInt32: the C library's reading of an integer, within 32 bits.
#include "text/integer_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace dfn {
namespace {

struct IntegerCase {
  std::string_view text;
  std::optional<std::int32_t> decimal;  // NumberBase::Decimal
  std::optional<std::int32_t> detect;   // NumberBase::Detect
};

constexpr std::int32_t kMax = 2147483647;
constexpr std::int32_t kMin = -kMax - 1;
constexpr std::nullopt_t kNone = std::nullopt;

TEST(ParseInt32, ReadsSignDigitsAndBase) {
  const std::vector<IntegerCase> cases{
      // Decimal digits, signs and what follows them.
      {"7", 7, 7},
      {"+7", 7, 7},
      {"-7", -7, -7},
      {"7abc", 7, 7},
      {"12 34", 12, 12},
      {"1e5", 1, 1},
      {"123456789", 123456789, 123456789},
      // Leading white space is the C locale's space class; nothing else.
      {" \t\n\v\f\r7", 7, 7},
      {"\xA0"
       "7",
       kNone, kNone},
      {"- 7", kNone, kNone},
      {"+-7", kNone, kNone},
      {"--7", kNone, kNone},
      // No digit.
      {"", kNone, kNone},
      {"   ", kNone, kNone},
      {"+", kNone, kNone},
      {"-", kNone, kNone},
      {"abc", kNone, kNone},
      {"x10", kNone, kNone},
      // Bases: "0x"/"0X" and a hex digit is hexadecimal, another leading 0 octal.
      {"0", 0, 0},
      {"-0", 0, 0},
      {"0x10", 0, 16},
      {"0X1f", 0, 31},
      {"0xABCDEF", 0, 0xABCDEF},
      {"-0x10", 0, -16},
      {"+0x10", 0, 16},
      {"0x0000000000000000010", 0, 16},
      {"020", 20, 16},
      {"-020", -20, -16},
      {"007", 7, 7},
      {"0777", 777, 511},
      {"08", 8, 0},
      {"09", 9, 0},
      {"0189", 189, 1},
      {"0x", 0, 0},
      {"0X", 0, 0},
      {"0xg", 0, 0},
      {"0x 1", 0, 0},
      {"-0x", 0, 0},
      {"0b1", 0, 0},
      {"00x10", 0, 0},
      // The 32-bit range, at its ends and beyond.
      {"2147483647", kMax, kMax},
      {"2147483648", kNone, kNone},
      {"-2147483648", kMin, kMin},
      {"-2147483649", kNone, kNone},
      {"99999999999", kNone, kNone},
      {"99999999999999999999999999999999", kNone, kNone},
      {"0000000000000000000000000000002147483647", kMax, 021474},  // octal up to the 8
      {"0x7fffffff", 0, kMax},
      {"0x80000000", 0, kNone},
      {"-0x80000000", 0, kMin},
      {"-0x80000001", 0, kNone},
      {"0xFFFFFFFFFFFFFFFFFFFF", 0, kNone},
      {"017777777777", kNone, kMax},
      {"020000000000", kNone, kNone},
      {"-020000000000", kNone, kMin},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(parseInt32(c.text, NumberBase::Decimal), c.decimal) << '"' << c.text << '"';
    EXPECT_EQ(parseInt32(c.text, NumberBase::Detect), c.detect) << '"' << c.text << '"';
  }
}

TEST(ParseInt32, ReadsOnlyTheViewedBytes) {
  const std::string_view digits = "1234";
  EXPECT_EQ(parseInt32(digits.substr(0, 2), NumberBase::Decimal), 12);
  EXPECT_EQ(parseInt32(std::string_view("0x1", 2), NumberBase::Detect), 0);
  EXPECT_EQ(parseInt32(std::string_view("-5", 1), NumberBase::Detect), std::nullopt);
}

}  // namespace
}  // namespace dfn

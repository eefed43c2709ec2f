// Conversion of text to a 32-bit signed integer, as the C library reads one.
//
// Leading white space is skipped, an optional sign follows, then digits of the
// base; whatever follows them is ignored. With NumberBase::Detect a "0x" or
// "0X" followed by a hex digit selects base 16, another leading "0" base 8,
// anything else base 10. No digit, or a value outside the 32-bit signed range,
// gives no number. Never raises.
#ifndef DFN_TEXT_INTEGER_TEXT_H
#define DFN_TEXT_INTEGER_TEXT_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace dfn {

enum class NumberBase { Decimal, Detect };

std::optional<std::int32_t> parseInt32(std::string_view text, NumberBase base);

}  // namespace dfn

#endif  // DFN_TEXT_INTEGER_TEXT_H

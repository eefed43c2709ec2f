// The rule that turns byte texts into UTF-8: valid sequences stay, every
// other byte is read as Latin-1.
#include "dfn/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dfn {
namespace {

// The input is `bytes`, and `text` is the UTF-8 expected back. `name` serves just to label a
// failed row.
struct Case {
  std::string name;
  std::string bytes;
  std::string text;
};

TEST(UnicodeText, KeepsValidUtf8AndReadsEveryOtherByteAsLatin1) {
  // The first row passes a length of 5 because a plain literal would end at its NUL. A refused
  // sequence is converted byte by byte, not dropped or replaced as a whole: in E2 82 'x', E2
  // becomes C3 A2, 82 becomes C2 82, and 'x' stays.
  const std::vector<Case> cases = {
      {"ASCII with controls", std::string("a\tb\0c", 5), std::string("a\tb\0c", 5)},
      {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a Latin-1 e acute", "caf\xE9", "caf\xC3\xA9"},
      {"a lone continuation byte", "\x80", "\xC2\x80"},
      {"an overlong two-byte form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"a sequence cut by the end", "x\xE2\x82", "x\xC3\xA2\xC2\x82"},
      {"a sequence cut by ASCII", "\xE2\x82x", "\xC3\xA2\xC2\x82x"},
      {"the largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"bytes never valid", "\xFF\xFE", "\xC3\xBF\xC3\xBE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicodeText(c.bytes), c.text) << c.name;
  }
}

}  // namespace
}  // namespace dfn

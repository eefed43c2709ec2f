// tagIdOfKey: the lookup of a key as written, upper-cased eight bytes at a time.
#include "tags/key_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "dfn/tags.h"
#include "script/text.h"

namespace dfn {
namespace {

TEST(KeyLookup, FindsEveryNameInAnyCaseOfItsLetters) {
  for (const TagName& tag : tagNames()) {
    std::string lower(tag.name);
    for (char& c : lower) {
      c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    EXPECT_EQ(tagIdOfKey(tag.name), tag.id) << tag.name;
    EXPECT_EQ(tagIdOfKey(lower), tag.id) << lower;
  }
}

// Every byte in every position of a short and of a two-word key: the bytes
// next to a-z, those of 128 and above and NUL must stay as they are.
TEST(KeyLookup, AgreesWithUpperCasingEachByteOnItsOwn) {
  for (const std::string& base : {std::string("AC"), std::string("COLOURMATCHHAIR")}) {
    for (std::size_t position = 0; position < base.size(); ++position) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string key = base;
        key[position] = static_cast<char>(byte);
        EXPECT_EQ(tagIdOfKey(key), tagIdOf(upperCased(key)))
            << base << " " << position << " " << byte;
      }
    }
  }
}

TEST(KeyLookup, KeysOutsideTheNameLengthsHaveNoId) {
  EXPECT_EQ(tagIdOfKey(""), -1);
  EXPECT_EQ(tagIdOfKey("a"), -1);
  EXPECT_EQ(tagIdOfKey("colourmatchhairs"), -1);  // 16 bytes
  EXPECT_EQ(tagIdOfKey(std::string("AC\0", 3)), -1);
}

}  // namespace
}  // namespace dfn

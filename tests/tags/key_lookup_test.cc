// tagIdOfKey: the lookup of a key as written, read in a few wide loads and
// upper-cased eight bytes at a time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dfn/tags.h"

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

// A name of each length there is, each read in its own way.
std::vector<std::string> oneNameOfEachLength() {
  std::map<std::size_t, std::string> names;
  for (const TagName& tag : tagNames()) {
    names.emplace(tag.name.size(), tag.name);
  }
  std::vector<std::string> result;
  for (const auto& [length, name] : names) {
    result.push_back(name);
  }
  return result;
}

// The id of `key` found the slow way: upper-cased byte by byte, then
// compared with every name.
TagId idByScanning(const std::string& key) {
  std::string upper = key;
  for (char& c : upper) {
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const TagName& tag : tagNames()) {
    if (tag.name == upper) {
      return tag.id;
    }
  }
  return -1;
}

// Every byte in every position of a name of every length: the bytes next to
// a-z, those of 128 and above and NUL must stay as they are, and a change in
// any position must be seen.
TEST(KeyLookup, AgreesWithUpperCasingEachByteOnItsOwn) {
  const std::vector<std::string> bases = oneNameOfEachLength();
  ASSERT_EQ(bases.size(), 14U);  // 2 to 15 bytes
  for (const std::string& base : bases) {
    for (std::size_t position = 0; position < base.size(); ++position) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string key = base;
        key[position] = static_cast<char>(byte);
        EXPECT_EQ(tagIdOfKey(key), idByScanning(key)) << base << " " << position << " " << byte;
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

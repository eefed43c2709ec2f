// The header parser: the text between the first "[" and the first "]".
#include "script/section_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dfn/error.h"

namespace dfn {
namespace {

TEST(ParseSectionHeader, TakesTheTrimmedTextUpToTheFirstClosingBracket) {
  struct Case {
    std::string line;
    std::string header;
  };
  const std::vector<Case> table = {
      {"[Item]", "Item"},
      {"[]", ""},
      {"[   ]", ""},
      {"[\t\v\f\r ]", ""},
      {"[ Item ]", "Item"},
      {"[\fItem\r]", "Item"},    // the trim's six white-space bytes
      {"[Item] extra", "Item"},  // text after the first "]" is ignored
      {"[a]b]", "a"},
      {"[a[b]", "a[b"},  // only the first "[" opens
      {"[ two  words ]", "two  words"},
      {"[mixed Case]", "mixed Case"},  // case as written
      {"[\xC4\xE4]", "\xC4\xE4"},
      {"[]]", ""},
  };
  for (const Case& c : table) {
    EXPECT_EQ(parseSectionHeader(c.line), c.header) << ::testing::PrintToString(c.line);
  }
}

TEST(ParseSectionHeader, RaisesForAMissingBracket) {
  for (const std::string line : {"[A", "[", "[ A // cut", "A]", "no brackets", "", "a]b[c]"}) {
    try {
      (void)parseSectionHeader(line);
      ADD_FAILURE() << "no error for " << ::testing::PrintToString(line);
    } catch (const CheckError& error) {
      EXPECT_EQ(std::string(error.what()), "Invalid section header: " + line);
    }
  }
}

}  // namespace
}  // namespace dfn

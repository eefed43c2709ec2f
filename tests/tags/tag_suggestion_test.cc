// The known key a mistyped key is taken for: one edit away, the first such
// name in the order of definition.
#include "tags/tag_suggestion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dfn/tags.h"

namespace dfn {
namespace {

TEST(OneEditApart, EachEditAndItsNearestMiss) {
  struct Case {
    std::string a;
    std::string b;
    bool apart;
  };
  const std::vector<Case> cases = {
      {"NAMR", "NAME", true},     // changed at the end
      {"XAME", "NAME", true},     // changed at the start
      {"NMAE", "NAME", true},     // neighbours swapped
      {"ANME", "NAME", true},     // the first two swapped
      {"NAEM", "NAME", true},     // the last two swapped
      {"NAM", "NAME", true},      // removed at the end
      {"AME", "NAME", true},      // removed at the start
      {"NAMEE", "NAME", true},    // inserted
      {"XNAME", "NAME", true},    // inserted at the start
      {"NAME", "NAME", false},    // equal
      {"NEMA", "NAME", false},    // a swap of bytes that are not neighbours
      {"NXMY", "NAME", false},    // two changed
      {"NA", "NAME", false},      // two removed
      {"NAMEXX", "NAME", false},  // two inserted
      {"MAEN", "NAME", false},   {"", "A", true}, {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oneEditApart(c.a, c.b), c.apart) << c.a << " " << c.b;
    EXPECT_EQ(oneEditApart(c.b, c.a), c.apart) << c.b << " " << c.a;
  }
}

TEST(SuggestedTagName, TheFirstNameInTheOrderOfDefinition) {
  struct Case {
    std::string key;
    std::optional<std::string_view> name;
  };
  const std::vector<Case> cases = {
      {"NAMR", "NAME"},
      {"namr", "NAME"},       // folded as the loader folds keys
      {"NAMEE", "NAME"},      // NAME comes before NAME2
      {"INT2", "INT"},        // INT comes before IN2, which sorts first
      {"STR2", "STR"},        // STR before ST2
      {"SKMADE", "SK_MADE"},  // the underscore left out
      {"SK-MADE", "SK_MADE"},
      {"WEIGHTS", "WEIGHT"},
      {"COLOURMATCHHAIRS", "COLOURMATCHHAIR"},  // one longer than the longest name
      {"DEXX", "DEX"},
      {"NAM", std::nullopt},  // three bytes: too short
      {"XYZZY", std::nullopt},
      {"NAMERS", std::nullopt},  // two edits
      {"COLOURMATCHHAIRSS", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(suggestedTagName(c.key), c.name) << c.key;
  }
}

// The index that narrows the names down agrees with trying every name.
TEST(SuggestedTagName, AgreesWithASearchOfEveryName) {
  const std::string alphabet = "ABEINORSTXZ_12";
  for (const TagName& tag : tagNames()) {
    const std::string name(tag.name);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i <= name.size(); ++i) {
      for (const char c : alphabet) {
        keys.push_back(name.substr(0, i) + c + name.substr(i));
        if (i < name.size()) {
          keys.push_back(name.substr(0, i) + c + name.substr(i + 1));
        }
      }
      if (i < name.size()) {
        keys.push_back(name.substr(0, i) + name.substr(i + 1));
      }
      if (i + 1 < name.size()) {
        std::string swapped = name;
        std::swap(swapped[i], swapped[i + 1]);
        keys.push_back(swapped);
      }
    }
    for (const std::string& key : keys) {
      if (tagIdOf(key) != -1) {
        continue;
      }
      std::optional<std::string_view> expected;
      if (key.size() >= kShortestSuggestedKey) {
        for (const TagName& other : tagNames()) {
          if (oneEditApart(key, other.name)) {
            expected = other.name;
            break;
          }
        }
      }
      ASSERT_EQ(suggestedTagName(key), expected) << key;
    }
  }
}

}  // namespace
}  // namespace dfn

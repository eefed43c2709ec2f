// The tag dictionary and the value-kind table, proven by their properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/check.h"
#include "dfn/records.h"
#include "dfn/tags.h"
#include "printers.h"

namespace dfn {
namespace {

using NameGroups = std::map<TagId, std::vector<std::string_view>>;

// The names of every id, in their order of definition.
NameGroups namesById() {
  // The map sorts by id, while each vector keeps the order of tagNames(), so comparing two such
  // maps also compares the order of synonyms.
  NameGroups groups;
  for (const TagName& entry : tagNames()) {
    groups[entry.id].push_back(entry.name);
  }
  return groups;
}

// The ids that several names share.
const NameGroups kSynonymGroups{
    {24, {"COLOR", "COLOUR"}},
    {25, {"COLORLIST", "COLOURLIST"}},
    {26, {"COLORMATCHHAIR", "COLOURMATCHHAIR"}},
    {36, {"DEX", "DEXTERITY", "DX"}},
    {37, {"DEXADD", "DX2"}},
    {38, {"DIR", "DIRECTION"}},
    {42, {"DYE", "DYEABLE"}},
    {46, {"EMOTECOLOR", "EMOTECOLOUR"}},
    {70, {"HAIRCOLOR", "HAIRCOLOUR"}},
    {80, {"IN2", "INTADD"}},
    {81, {"IN", "INTELLIGENCE", "INT"}},
    {150, {"SAYCOLOR", "SAYCOLOUR"}},
    {167, {"SPD", "SPEED"}},
    {174, {"ST", "STR", "STRENGTH"}},
    {175, {"ST2", "STRADD"}},
};

// The ids 0 to 200 without 158 make 200. The 18 names beyond that are the synonyms: twelve groups
// add one name each and three groups add two.
TEST(TagDictionary, Holds218NamesOnto200Ids) {
  EXPECT_EQ(tagNames().size(), 218U);
  std::set<TagId> expected;
  for (TagId id = 0; id <= 200; ++id) {
    // No name leads to 158, yet the value-kind table has an entry for it, ClearedText, so loops
    // over the kinds must not skip it.
    if (id != 158) {
      expected.insert(id);
    }
  }
  std::set<TagId> ids;
  for (const TagName& entry : tagNames()) {
    ids.insert(entry.id);
  }
  EXPECT_EQ(ids, expected);
}

// Keeps only ids with more than one name. Whole maps are compared, so a missing group, an
// additional one or a reordered name fails.
TEST(TagDictionary, SharesIdsExactlyInTheFifteenSynonymGroups) {
  NameGroups shared;
  for (const auto& [id, names] : namesById()) {
    if (names.size() > 1) {
      shared[id] = names;
    }
  }
  EXPECT_EQ(shared, kSynonymGroups);
}

TEST(TagDictionary, NamesAreUpperCaseLettersDigits1And2AndOneUnderscore) {
  std::set<std::string_view> seen;
  for (const TagName& entry : tagNames()) {
    const std::string_view name = entry.name;
    // insert reports false when an equal name is already in the set; the views compare by content
    // and not by address.
    EXPECT_TRUE(seen.insert(name).second) << name << " occurs twice";
    EXPECT_GE(name.size(), 2U) << name;
    EXPECT_LE(name.size(), 15U) << name;
    for (const char c : name) {
      const bool allowed =
          (c >= 'A' && c <= 'Z') || c == '1' || c == '2' || (c == '_' && name == "SK_MADE");
      EXPECT_TRUE(allowed) << name << " holds '" << c << "'";
    }
  }
  // Proves that the exception for the underscore is in use; were the name dropped or renamed, the
  // loop above would not notice.
  EXPECT_EQ(seen.count("SK_MADE"), 1U);
}

TEST(TagDictionary, FindsEveryNameItsId) {
  for (const TagName& entry : tagNames()) {
    EXPECT_EQ(tagIdOf(entry.name), entry.id) << entry.name;
  }
}

// Literal ids tie the names to fixed numbers. The test before this one takes both sides from
// tagNames() and would still pass if two names had swapped ids.
TEST(TagDictionary, FindsTheIdsOfNotableNames) {
  const std::vector<std::pair<std::string_view, TagId>> cases{
      {"DEX", 36},       {"DEXTERITY", 36}, {"DX", 36},       {"STR", 174},
      {"ST", 174},       {"STRENGTH", 174}, {"ITEMLIST", 85}, {"NPCLIST", 123},
      {"EQUIPITEM", 48}, {"DYEHAIR", 44},   {"DYEBEARD", 43}, {"ADDMENUITEM", 1},
      {"GLOWTYPE", 67},  {"SK_MADE", 156},  {"AC", 0},        {"WRESTLING", 200},
  };
  for (const auto& [name, id] : cases) {
    EXPECT_EQ(tagIdOf(name), id) << name;
  }
}

TEST(TagDictionary, MatchesOnlyWholeNamesByteForByte) {
  using namespace std::string_view_literals;
  // The entries with a NUL need the sv suffix: built from a plain pointer, a view ends at the
  // first NUL, so "DEX\0" would become "DEX" and be found.
  const std::vector<std::string_view> misses{
      "dex",
      "Dex",
      " DEX",
      "DEX ",
      "\tDEX",
      "",
      "SK-MADE",
      "SKMADE",
      "SK_MADE_",
      "DE",
      "DEXT",
      "DEX\0"sv,
      "\0DEX"sv,
      "D",
      "CUSTOMSTRINGTAGS",  // one byte longer than the longest name
      "D\xC9X",
      "STR\xA0",
  };
  for (const std::string_view miss : misses) {
    EXPECT_EQ(tagIdOf(miss), -1) << '"' << miss << '"';
  }
  // A text far longer than any name must also be a plain miss.
  EXPECT_EQ(tagIdOf(std::string(5000, 'A')), -1);
}

// Folds A to Z by hand, independent of the locale, and leaves bytes above 0x7F as they are.
std::string lowerCased(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

// What the dictionary is for: the tag id of every entry the loader makes.
// The loader folds a to z, so a key written in any case gets the id of its
// upper-case name; the exact lookup does not fold, the folding one does.
TEST(TagDictionary, GivesEveryLoadedKeyTheIdOfItsNameInAnyCase) {
  // Builds one section with a line for each name in dictionary order, followed by two keys that
  // are no names. The checks below rely on that order.
  std::string text = "[S]\n{\n";
  for (const TagName& entry : tagNames()) {
    text += lowerCased(entry.name) + "=1\n";
  }
  text += "notatag=1\nSTR\xA0=1\n}\n";
  CheckContext context;
  checkText(context, text, "tags.dfn");
  // The reference points to a section reached through context, so context has to live until the
  // last check.
  const DataSection& section = *context.sectionStore.at("S");
  // Stops the test on a wrong count, because the loop pairs entry i with name i and a lost line
  // would shift every later pair.
  ASSERT_EQ(section.entryCount(), tagNames().size() + 2);
  for (std::size_t i = 0; i < tagNames().size(); ++i) {
    const TagName& name = tagNames()[i];
    const KeyValue entry = section.entry(i);
    EXPECT_EQ(entry.tagId, name.id) << entry.key;
    EXPECT_EQ(tagIdOfKey(entry.key), name.id) << entry.key;
    // A name without letters would equal its lower-case form and be found by the exact lookup, so
    // the miss is expected only where folding changed something.
    if (lowerCased(name.name) != name.name) {
      EXPECT_EQ(tagIdOf(entry.key), -1) << entry.key;
    }
  }
  // The two keys that are no names follow the last tag, at indexes 218 and 219.
  EXPECT_EQ(section.entry(tagNames().size()).tagId, -1);
  EXPECT_EQ(section.entry(tagNames().size() + 1).tagId, -1);
  EXPECT_EQ(tagIdOf("newbie"), -1);
  EXPECT_EQ(tagIdOfKey("newbie"), 119);
  EXPECT_EQ(tagIdOfKey("NeWbIe"), 119);
  EXPECT_EQ(tagIdOfKey(" newbie"), -1);  // no trim
}

// Of the 201 ids from 0 to 200 two have no kind, which leaves 199. The list is filled in ascending
// order, so the expected one must be ascending too.
TEST(ValueKindTable, Holds199KindsNoneFor1And67) {
  std::vector<TagId> without;
  int count = 0;
  for (TagId id = 0; id <= 200; ++id) {
    if (valueKindOf(id) == ValueKind::None) {
      without.push_back(id);
    } else {
      ++count;
    }
  }
  EXPECT_EQ(count, 199);
  EXPECT_EQ(without, (std::vector<TagId>{1, 67}));
  EXPECT_EQ(valueKindOf(tagIdOf("ADDMENUITEM")), ValueKind::None);
  EXPECT_EQ(valueKindOf(tagIdOf("GLOWTYPE")), ValueKind::None);
}

TEST(ValueKindTable, CountsIdsPerKind) {
  std::map<ValueKind, int> counts;
  for (TagId id = 0; id <= 200; ++id) {
    // operator[] starts a new kind at 0. A kind missing from the expected map would add a key here
    // and fail the comparison; the expected counts sum to 201, one for each id.
    ++counts[valueKindOf(id)];
  }
  const std::map<ValueKind, int> expected{
      {ValueKind::None, 2},          {ValueKind::FirstNumber, 79}, {ValueKind::Text, 24},
      {ValueKind::UpperText, 6},     {ValueKind::Flag, 10},        {ValueKind::ClearedText, 1},
      {ValueKind::SecondNumber, 79},
  };
  EXPECT_EQ(counts, expected);
}

// Reaches each kind by two routes, from the shared id and from each name through tagIdOf. A new
// synonym group needs a row here, since expected.at throws for an id it does not list.
TEST(ValueKindTable, GivesEachSynonymGroupItsKind) {
  const std::map<TagId, ValueKind> expected{
      {24, ValueKind::FirstNumber},  {25, ValueKind::Text},          {26, ValueKind::Flag},
      {36, ValueKind::SecondNumber}, {37, ValueKind::FirstNumber},   {38, ValueKind::Text},
      {42, ValueKind::FirstNumber},  {46, ValueKind::FirstNumber},   {70, ValueKind::Text},
      {80, ValueKind::FirstNumber},  {81, ValueKind::SecondNumber},  {150, ValueKind::FirstNumber},
      {167, ValueKind::FirstNumber}, {174, ValueKind::SecondNumber}, {175, ValueKind::FirstNumber},
  };
  std::map<TagId, ValueKind> kinds;
  for (const auto& [id, names] : kSynonymGroups) {
    kinds[id] = valueKindOf(id);
    for (const std::string_view name : names) {
      EXPECT_EQ(valueKindOf(tagIdOf(name)), expected.at(id)) << name;
    }
  }
  EXPECT_EQ(kinds, expected);
}

// The ids of each of the small kinds (the number kinds are told apart by
// their counts and the synonym groups).
TEST(ValueKindTable, GivesTheFlagUpperTextAndClearedTextIds) {
  // Ids are visited in ascending order, so each expected list has to be sorted.
  std::map<ValueKind, std::vector<TagId>> ids;
  for (TagId id = 0; id <= 200; ++id) {
    const ValueKind kind = valueKindOf(id);
    if (kind == ValueKind::Flag || kind == ValueKind::UpperText || kind == ValueKind::ClearedText) {
      ids[kind].push_back(id);
    }
  }
  const std::map<ValueKind, std::vector<TagId>> expected{
      {ValueKind::UpperText, {48, 63, 64, 85, 95, 123}},
      {ValueKind::Flag, {12, 26, 39, 87, 88, 89, 119, 121, 149, 154}},
      {ValueKind::ClearedText, {158}},
  };
  EXPECT_EQ(ids, expected);
}

TEST(ValueKindTable, HasNoKindOutside0To200) {
  // -1 is what the lookups return for an unknown key, so passing their result straight on must
  // give None. The extreme values would expose a bounds check that wraps or tests only one side.
  for (const TagId id : {-1, -2, 201, 202, 1000, INT_MIN, INT_MAX}) {
    EXPECT_EQ(valueKindOf(id), ValueKind::None) << id;
  }
}

}  // namespace
}  // namespace dfn

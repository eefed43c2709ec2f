// decodeEntry under the item, keyword and plain rules.
#include "tags/decode_entry.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/records.h"
#include "script/section_access.h"

namespace dfn {
namespace {

// A decoded entry as the section it is appended to shows it, copied out.
struct Entry {
  std::string key;
  std::string upperKey;
  std::string value;
  // -1 is what the cases expect for a key without a tag, such as "FOO".
  TagId tagId = -1;
  std::string tagText;
  std::string convertedText;
  std::int32_t convertedNumber = 0;

  // Compares all seven members, so a case also fails when a field its rule should leave alone has
  // changed.
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print both sides of a
// failed comparison.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{key \"" << e.key << "\", upperKey \"" << e.upperKey << "\", value \"" << e.value
      << "\", tagId " << e.tagId << ", tagText \"" << e.tagText << "\", convertedText \""
      << e.convertedText << "\", convertedNumber " << e.convertedNumber << "}";
}

// The value is 4294967303; cut to 32 bits anywhere on the way it would come back as 7, and the
// check in decode would fail.
constexpr std::int64_t kLineNumber = (std::int64_t{1} << 32) + 7;  // past 32 bits

// Decodes `line` under `category` and appends the result to a fresh section,
// the way the checker does.
std::optional<Entry> decode(std::int32_t category, std::string_view line) {
  CheckContext context;
  context.categoryNumber = category;
  // One string serves both decodeEntry and appendEntry and outlives them, so whatever in the
  // decoded result refers to the line stays valid.
  const std::string copy(line);
  const auto decoded = decodeEntry(context, copy);
  // No result means that the rule drops the line; the cases spell this as std::nullopt.
  if (!decoded) {
    return std::nullopt;
  }
  DataSection section("S", std::make_shared<const std::string>("f.dfn"), 0);
  internal::SectionAccess::appendEntry(section, copy, kLineNumber, *decoded);
  EXPECT_EQ(section.entryCount(), 1U);
  // The raw line, line number and file path are the same for every rule, so they are checked here
  // and left out of Entry.
  const KeyValue kv = section.entry(0);
  EXPECT_EQ(kv.rawLine, line);
  EXPECT_EQ(kv.lineNumber, kLineNumber);
  EXPECT_EQ(kv.filePath, "f.dfn");
  // The strings are copied because the section ends with this function while the Entry is
  // returned.
  return Entry{
      std::string(kv.key),     std::string(kv.upperKey),      std::string(kv.value), kv.tagId,
      std::string(kv.tagText), std::string(kv.convertedText), kv.convertedNumber};
}

// What every rule makes of a line before any conversion.
Entry unconverted(std::string_view key, std::string_view upperKey, std::string_view value,
                  TagId tagId) {
  // The tag text starts as the key in its original case and the converted text as the value:
  // "name=Dagger" gives "name" and "Dagger". The tests then change only the field that a rule
  // touches.
  return Entry{std::string(key),
               std::string(upperKey),
               std::string(value),
               tagId,
               std::string(key),
               std::string(value),
               0};
}

struct DecodeCase {
  std::string_view line;
  // Empty when the rule is to drop the line.
  std::optional<Entry> expected;
};

void expectDecodes(std::int32_t category, const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode(category, c.line), c.expected)
        << "category " << category << ", line \"" << c.line << '"';
  }
}

// A string literal picks this overload and an int the next one. The entry is taken by value, so
// the caller's expectation stays as it was.
Entry with(Entry entry, std::string_view convertedText) {
  entry.convertedText = convertedText;
  return entry;
}

Entry with(Entry entry, std::int32_t convertedNumber) {
  entry.convertedNumber = convertedNumber;
  return entry;
}

TEST(CategoryRule, ChoosesTheRuleByCategoryNumber) {
  // The range runs past both ends of the numbers that have a special rule, so negative and large
  // categories are shown to fall back to Plain.
  for (std::int32_t number = -2; number <= 30; ++number) {
    CategoryRule expected = CategoryRule::Plain;
    if (number == 0 || number == 1 || number == 11 || number == 18) {
      expected = CategoryRule::Item;
    } else if (number == 2 || number == 14 || number == 19) {
      expected = CategoryRule::Keyword;
    }
    EXPECT_EQ(categoryRule(number), expected) << number;
  }
  // The extremes guard against a lookup that uses the number as an index without checking it.
  EXPECT_EQ(categoryRule(INT_MIN), CategoryRule::Plain);
  EXPECT_EQ(categoryRule(INT_MAX), CategoryRule::Plain);
}

// Lines whose splitting every rule shares.
const std::vector<DecodeCase> kSplitCases{
    {"NAME=dagger", unconverted("NAME", "NAME", "dagger", 115)},
    {"name=Dagger", unconverted("name", "NAME", "Dagger", 115)},
    {"NAME  =  a  dagger ", unconverted("NAME", "NAME", "a  dagger", 115)},
    {"A=B=C", unconverted("A", "A", "B=C", -1)},
    {"=x", unconverted("", "", "x", -1)},
    {"SK_MADE=3", unconverted("SK_MADE", "SK_MADE", "3", 156)},
    {"sk_made=3", unconverted("sk_made", "SK_MADE", "3", 156)},
    {"SK-MADE=3", unconverted("SK-MADE", "SK-MADE", "3", -1)},
    {"customstringtag=v", unconverted("customstringtag", "CUSTOMSTRINGTAG", "v", 30)},
    {"customstringtagx=v", unconverted("customstringtagx", "CUSTOMSTRINGTAGX", "v", -1)},
    {"n\xE4me=x", unconverted("n\xE4me", "N\xE4ME", "x", -1)},
    {"ITEMLIST=sword", unconverted("ITEMLIST", "ITEMLIST", "sword", 85)},
    {"de x=1", unconverted("de x", "DE X", "1", -1)},
};

TEST(DecodeEntry, PlainRuleKeepsTheKeyAndTheValue) {
  // The shared split cases hold for every rule: the first "=" separates key and value, so "A=B=C"
  // gives "A" and "B=C". Blanks around both parts go, but the two inside "a  dagger" stay. A tag
  // needs the whole upper-cased key to match: "customstringtag" has tag 30, "customstringtagx" has
  // none.
  for (const std::int32_t category : {-1, 3, 4, 23, 24}) {
    expectDecodes(category, kSplitCases);
    // This rule keeps lines with an empty value, which the item rule mostly drops. A line without
    // "=" is all key, and one of blanks only keeps them untrimmed. "5 10" stays text, with a
    // converted number of 0.
    expectDecodes(category,
                  {
                      {"DEX=5 10", unconverted("DEX", "DEX", "5 10", 36)},
                      {"AC=5 10", unconverted("AC", "AC", "5 10", 0)},
                      {"EQUIPITEM=sword", unconverted("EQUIPITEM", "EQUIPITEM", "sword", 48)},
                      {"NEWBIE=1", unconverted("NEWBIE", "NEWBIE", "1", 119)},
                      {"NAME=", unconverted("NAME", "NAME", "", 115)},
                      {"NAME", unconverted("NAME", "NAME", "", 115)},
                      {"newbie", unconverted("newbie", "NEWBIE", "", 119)},
                      {"   ", unconverted("   ", "   ", "", -1)},
                      {"\t", unconverted("\t", "\t", "", -1)},
                      {"=", unconverted("", "", "", -1)},
                      {"FOO=", unconverted("FOO", "FOO", "", -1)},
                  });
  }
}

TEST(DecodeEntry, KeywordRuleUpperCasesTheTagText) {
  // The only difference from the plain rule: "name=Dagger" gets the tag text "NAME", while its key
  // stays "name".
  auto upperTag = [](Entry entry) {
    entry.tagText = entry.upperKey;
    return entry;
  };
  for (const std::int32_t category : {2, 14, 19}) {
    for (const DecodeCase& c : kSplitCases) {
      // Dereferencing the expectation is valid because every split case has an entry; a dropped
      // line must not be added to that list.
      EXPECT_EQ(decode(category, c.line), upperTag(*c.expected))
          << "category " << category << ", line \"" << c.line << '"';
    }
    // Empty values survive here as under the plain rule, and nothing is converted: "dex=5 10"
    // keeps the number 0. A key without a tag, such as "npc", has its tag text upper-cased all the
    // same.
    expectDecodes(category, {
                                {"dex=5 10", upperTag(unconverted("dex", "DEX", "5 10", 36))},
                                {"equipitem=sword",
                                 upperTag(unconverted("equipitem", "EQUIPITEM", "sword", 48))},
                                {"NAME=", upperTag(unconverted("NAME", "NAME", "", 115))},
                                {"npc", upperTag(unconverted("npc", "NPC", "", -1))},
                                {"   ", upperTag(unconverted("   ", "   ", "", -1))},
                            });
  }
}

TEST(DecodeEntry, ItemRuleConvertsByKind) {
  for (const std::int32_t category : {0, 1, 11, 18}) {
    expectDecodes(category, kSplitCases);  // Text, no tag and the exempt ITEMLIST
    // A number is read only from a pair split by a space: "5" alone and "5\t10" leave 0. AC takes
    // the first number, so "abc 7" leaves 0. DEX takes the second, 7 there, but "5 abc" gives the
    // first, 5. Prefixes set the base: 0x10 and 020 are both 16. 99999999999 does not fit 32 bits
    // and leaves 0. For NEWBIE=1 only the converted text is cleared; the value stays "1". "NAME=
    // \t" counts as empty, since trimming comes first.
    expectDecodes(
        category,
        {
            // FirstNumber and SecondNumber take their number of the pair.
            {"AC=5 10", with(unconverted("AC", "AC", "5 10", 0), 5)},
            {"DEX=5 10", with(unconverted("DEX", "DEX", "5 10", 36), 10)},
            {"dx=5 10", with(unconverted("dx", "DX", "5 10", 36), 10)},
            {"AC=5", unconverted("AC", "AC", "5", 0)},
            {"DEX=5", unconverted("DEX", "DEX", "5", 36)},
            {"DEX=5 abc", with(unconverted("DEX", "DEX", "5 abc", 36), 5)},
            {"AC=abc 7", unconverted("AC", "AC", "abc 7", 0)},
            {"DEX=abc 7", with(unconverted("DEX", "DEX", "abc 7", 36), 7)},
            {"AC=0x10 020", with(unconverted("AC", "AC", "0x10 020", 0), 16)},
            {"STR=0x10 020", with(unconverted("STR", "STR", "0x10 020", 174), 16)},
            {"AC=5\t10", unconverted("AC", "AC", "5\t10", 0)},
            {"AC=99999999999 1", unconverted("AC", "AC", "99999999999 1", 0)},
            {"DEX=1 2 3", with(unconverted("DEX", "DEX", "1 2 3", 36), 2)},
            // UpperText upper-cases a to z only, but not for ITEMLIST and NPCLIST.
            {"EQUIPITEM=Sword of \xE9t\xE9",
             with(unconverted("EQUIPITEM", "EQUIPITEM", "Sword of \xE9t\xE9", 48),
                  "SWORD OF \xE9T\xE9")},
            {"food=apple", with(unconverted("food", "FOOD", "apple", 63), "APPLE")},
            {"LOOT=LOOT1", unconverted("LOOT", "LOOT", "LOOT1", 95)},
            {"NPCLIST=orcs", unconverted("NPCLIST", "NPCLIST", "orcs", 123)},
            {"itemlist=swords", unconverted("itemlist", "ITEMLIST", "swords", 85)},
            // Flag clears the value and alone survives an empty one.
            {"NEWBIE=1", with(unconverted("NEWBIE", "NEWBIE", "1", 119), "")},
            {"NEWBIE=", unconverted("NEWBIE", "NEWBIE", "", 119)},
            {"NEWBIE", unconverted("NEWBIE", "NEWBIE", "", 119)},
            {"colourmatchhair", unconverted("colourmatchhair", "COLOURMATCHHAIR", "", 26)},
            // Text and no kind keep the value.
            {"NAME=a b", unconverted("NAME", "NAME", "a b", 115)},
            {"ADDMENUITEM=5 10", unconverted("ADDMENUITEM", "ADDMENUITEM", "5 10", 1)},
            {"GLOWTYPE=x", unconverted("GLOWTYPE", "GLOWTYPE", "x", 67)},
            {"FOO=5 10", unconverted("FOO", "FOO", "5 10", -1)},
            // An empty value drops the line for every other kind.
            {"NAME=", std::nullopt},
            {"NAME", std::nullopt},
            {"NAME= \t", std::nullopt},
            {"AC=", std::nullopt},
            {"DEX", std::nullopt},
            {"EQUIPITEM=", std::nullopt},
            {"ITEMLIST=", std::nullopt},
            {"NPCLIST", std::nullopt},
            {"ADDMENUITEM=", std::nullopt},
            {"GLOWTYPE", std::nullopt},
            {"FOO=", std::nullopt},
            {"   ", std::nullopt},
            {"=", std::nullopt},
        });
  }
}

}  // namespace
}  // namespace dfn

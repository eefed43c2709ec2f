// The read-only query API over what the checker loads, through the public
// headers only.
#include "dfn/query.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ranges>
#include <string>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/tags.h"
#include "support/store_keys.h"

namespace dfn {
namespace {

using testing::keysOf;

// Checks lookup and iteration over loaded sections: script() builds a text, loaded() runs
// checkText on it, and the tests query the resulting context. Lookups go in two stages,
// findSection from the store to a section, then findEntry, findEntries or entriesOf within that
// section. Headers and keys match after the same folding of a to z, while a lookup by tag id goes
// by the id an entry got when it was decoded. The static assertions keep the entry range usable
// with indexing, distances and a known size.
static_assert(std::random_access_iterator<EntryRange::Iterator>);
static_assert(std::ranges::sized_range<EntryRange>);

// The lines of a script file, joined with line feeds.
std::string script(std::initializer_list<std::string_view> lines) {
  // Each line gets a line feed, the last one too, so the position of a line in the list, counted
  // from 0, is the line number its entry reports.
  std::string text;
  for (const std::string_view line : lines) {
    text.append(line);
    text.push_back('\n');
  }
  return text;
}

// The text is often a temporary that dies with the caller's statement, so what tests read later
// must come from storage the context keeps. A fault raised by checkText leaves this function as an
// exception and fails the test.
CheckContext loaded(std::string_view text) {
  CheckContext context;
  checkText(context, text, "w.dfn");
  return context;
}

// The result holds views, so callers compare it within the expression that also creates the vector
// of entries.
std::vector<std::string_view> valuesOf(const std::vector<KeyValue>& entries) {
  std::vector<std::string_view> values;
  values.reserve(entries.size());
  for (const KeyValue& entry : entries) {
    values.push_back(entry.value);
  }
  return values;
}

TEST(StoreKey, FoldsTheLettersAToZOnly) {
  // The last e of the Latin-1 case is written \x65 because a plain e after \xe9 would be read as
  // another digit of the escape.
  const struct {
    std::string_view header;
    std::string_view key;
  } cases[] = {
      {"Dagger", "DAGGER"},                // letters
      {"short sword 2", "SHORT SWORD 2"},  // blanks and digits
      {"", ""},                            // the empty header
      {"a[b]_{z}", "A[B]_{Z}"},            // the bytes around a to z
      {"\xe9p\xe9\x65", "\xe9P\xe9\x45"},  // Latin-1 letters stay
      {"\xc3\xa9", "\xc3\xa9"},            // and so do UTF-8 ones
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storeKeyOf(c.header), c.key) << c.header;
  }
}

TEST(FindSection, MatchesTheHeaderAsTheStoreFoldsIt) {
  const CheckContext context = loaded(script({"[Dagger]", "{", "}", "[\xe9p\xe9\x65]", "{", "}"}));
  for (const std::string_view header : {"Dagger", "DAGGER", "dagger", "dAgGeR"}) {
    const auto section = findSection(context.sectionStore, header);
    ASSERT_NE(section, nullptr) << header;
    // Folding serves the lookup only: the section keeps its header as the file spells it.
    EXPECT_EQ(section->header(), "Dagger");
  }
  EXPECT_NE(findSection(context.sectionStore, "\xe9P\xe9\x45"), nullptr);
  // In Latin-1 \xc9 is the capital of \xe9, but such bytes are not folded, so it makes a different
  // key. The others show that blanks are not trimmed and that a prefix or a longer name does not
  // match.
  for (const std::string_view header : {"\xc9P\xc9\x45", " Dagger", "Dagge", "Daggers", ""}) {
    EXPECT_EQ(findSection(context.sectionStore, header), nullptr) << header;
  }
}

TEST(FindSection, FindsTheLastSectionFiledUnderTheKey) {
  const CheckContext context = loaded(script({"[Alpha]", "{", "}", "", "[ALPHA]", "{", "}"}));
  const auto section = findSection(context.sectionStore, "alpha");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->header(), "ALPHA");
  EXPECT_EQ(section->lineNumber(), 5);
}

TEST(FindSection, ItsHandleOutlivesTheStoresHold) {
  CheckContext context = loaded(script({"[A]", "{", "NAME=x", "}"}));
  const auto section = findSection(context.sectionStore, "a");
  // Drops the store's share of the section. The handle is a shared pointer, so the section and its
  // entries must stay readable through it.
  context.sectionStore.clear();
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(section->entryCount(), 1U);
  EXPECT_EQ(section->entry(0).value, "x");
}

TEST(Sections, IterateInByteOrderOfTheirKeys) {
  const CheckContext context = loaded(script({"[b]", "{", "}", "[\xe0]", "{", "}", "[A]", "{", "}",
                                              "[AB]", "{", "}", "[_]", "{", "}", "[]", "{", "}"}));
  // The order comes from the folded keys, not from the file: [b] is filed as B and so follows AB.
  // The key \xe0 comes last because bytes compare as unsigned values.
  EXPECT_EQ(keysOf(context.sectionStore),
            (std::vector<std::string>{"", "A", "AB", "B", "_", "\xe0"}));
}

TEST(Entries, YieldEveryEntryInLineOrderWithEveryField) {
  const CheckContext context = loaded(
      script({"[Dagger]", "{", "  name = Dagger // the blade", "weight=2", "", "nokey", "}"}));
  const auto section = findSection(context.sectionStore, "dagger");
  ASSERT_NE(section, nullptr);
  const EntryRange entries = entriesOf(*section);
  ASSERT_EQ(entries.size(), 3U);

  const KeyValue name = entries.begin()[0];
  EXPECT_EQ(name.filePath, "w.dfn");
  EXPECT_EQ(name.lineNumber, 2);
  // The raw line is already without its indentation and its trailing comment.
  EXPECT_EQ(name.rawLine, "name = Dagger");
  EXPECT_EQ(name.key, "name");
  EXPECT_EQ(name.upperKey, "NAME");
  EXPECT_EQ(name.value, "Dagger");
  EXPECT_EQ(name.tagId, tagIdOf("NAME"));
  EXPECT_EQ(name.tagText, "name");
  EXPECT_EQ(name.convertedText, "Dagger");
  EXPECT_EQ(name.convertedNumber, 0);

  std::vector<std::int32_t> lines;
  for (const KeyValue& entry : entries) {
    lines.push_back(entry.lineNumber);
  }
  EXPECT_EQ(lines, (std::vector<std::int32_t>{2, 3, 5}));
  // A line without an equals sign is an entry too.
  EXPECT_EQ((*(entries.end() - 1)).rawLine, "nokey");
  EXPECT_EQ(entries.end() - entries.begin(), 3);
}

TEST(Entries, OfASectionWithoutEntryLinesAreEmpty) {
  const CheckContext context = loaded(script({"[A]", "{", "// nothing", "}"}));
  // The handle from findSection is gone after this statement; the range stays valid because the
  // context still holds the section.
  const EntryRange entries = entriesOf(*findSection(context.sectionStore, "A"));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(entries.begin(), entries.end());
}

// Gives each test one section with repeated keys, two spellings of one tag, and keys the tag table
// does not know.
class FindEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = loaded(script({"[Shirt]", "{", "NAME=first", "Colour=0x21", "name=second",
                              "COLOR=0x22", "Bogus=1", "\xe9tat=a", "Namez=x", "}"}));
    section_ = findSection(context_.sectionStore, "shirt");
    // A fatal failure here keeps the test body from running, so shirt() never dereferences a null
    // handle.
    ASSERT_NE(section_, nullptr);
  }

  const DataSection& shirt() const { return *section_; }

 private:
  CheckContext context_;
  std::shared_ptr<const DataSection> section_;
};

TEST_F(FindEntry, ByKeyFoldsTheKeyAsDecodingDoes) {
  for (const std::string_view key : {"NAME", "name", "Name", "nAmE"}) {
    const auto entry = findEntry(shirt(), key);
    ASSERT_TRUE(entry.has_value()) << key;
    EXPECT_EQ(entry->value, "first") << key;
  }
  // findEntry stops at the first match, while findEntries returns both NAME lines in line order.
  EXPECT_EQ(valuesOf(findEntries(shirt(), "name")),
            (std::vector<std::string_view>{"first", "second"}));
  EXPECT_EQ(valuesOf(findEntries(shirt(), "\xe9TAT")), (std::vector<std::string_view>{"a"}));
}

TEST_F(FindEntry, ByKeyMatchesTheWholeKeyWithoutTrim) {
  // NAM is a prefix of NAME, and NAMEZX is longer than the entry Namez, so either would be found
  // by a comparison that stops early.
  for (const std::string_view key : {" NAME", "NAME ", "NAM", "NAMEZX", "\xc9TAT", "COLOURS", ""}) {
    EXPECT_FALSE(findEntry(shirt(), key).has_value()) << key;
    EXPECT_TRUE(findEntries(shirt(), key).empty()) << key;
  }
}

TEST_F(FindEntry, ByTagIdFindsEverySynonym) {
  ASSERT_EQ(tagIdOf("COLOUR"), tagIdOf("COLOR"));
  // Colour and COLOR carry the same id, so the first entry by line wins whichever spelling the id
  // was taken from.
  const auto colour = findEntry(shirt(), tagIdOf("COLOR"));
  ASSERT_TRUE(colour.has_value());
  EXPECT_EQ(colour->key, "Colour");
  EXPECT_EQ(valuesOf(findEntries(shirt(), tagIdOf("COLOR"))),
            (std::vector<std::string_view>{"0x21", "0x22"}));
}

TEST_F(FindEntry, ByTagIdMinusOneFindsTheUnknownKeys) {
  // Bogus, \xe9tat and Namez all got the id -1, so one query gathers them in line order.
  EXPECT_EQ(valuesOf(findEntries(shirt(), TagId{-1})),
            (std::vector<std::string_view>{"1", "a", "x"}));
  // This needs AMMO to be a known tag: with the id -1 the lookup would find Bogus.
  EXPECT_FALSE(findEntry(shirt(), tagIdOf("AMMO")).has_value());
  EXPECT_TRUE(findEntries(shirt(), TagId{158}).empty());
}

TEST(Loading, AFaultKeepsTheSectionsFiledBeforeIt) {
  CheckContext context;
  try {
    checkText(context, script({"[A]", "{", "}", "[B]", "{"}), "f.dfn");
    FAIL() << "no fault raised";
  } catch (const CheckError& error) {
    EXPECT_STREQ(error.what(), "End of file before closing section found: f.dfn");
  }
  // [B] was opened but not closed, and a section is filed only once its end is met, so A stands
  // alone.
  EXPECT_EQ(keysOf(context.sectionStore), (std::vector<std::string>{"A"}));
}

TEST(Loading, SeveralFilesShareOneStore) {
  CheckContext context;
  checkText(context, script({"[Knife]", "{", "NAME=old", "}", "[Axe]", "{", "}"}), "a.dfn");
  checkText(context, script({"[KNIFE]", "{", "NAME=new", "}"}), "b.dfn");
  EXPECT_EQ(keysOf(context.sectionStore), (std::vector<std::string>{"AXE", "KNIFE"}));
  const auto knife = findSection(context.sectionStore, "knife");
  EXPECT_EQ(knife->filePath(), "b.dfn");
  // The later section replaces the earlier one as a whole. Had the entries been merged in load
  // order, the first NAME would be old.
  EXPECT_EQ(findEntry(*knife, "name")->value, "new");
}

}  // namespace
}  // namespace dfn

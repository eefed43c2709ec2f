// dfndump end to end: its JSON Lines read back with a JSON parser.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dump_reader.h"
#include "support/run_program.h"
#include "support/system_path.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

// A directory's position is its category number in the cases below: "items" is 0, "advance" 11,
// "spawn" 14 and "maps" 23. Keep the order when changing the list.
constexpr std::array<std::string_view, 24> kCategoryDirectories{
    "items",  "npc",     "create",    "regions", "misc",     "skills", "location",  "menus",
    "spells", "newbie",  "titles",    "advance", "house",    "colors", "spawn",     "html",
    "race",   "weather", "harditems", "command", "msgboard", "carve",  "creatures", "maps",
};

// The whole outcome of a run, so that one comparison covers the records, the standard error text
// and the exit status together.
struct Dump {
  std::vector<DumpedSection> sections;
  std::string err;
  int status = -1;

  bool operator==(const Dump&) const = default;
};

void PrintTo(const Dump& dump, std::ostream* os) {
  *os << "status " << dump.status << ", stderr \"" << dump.err << "\", " << dump.sections.size()
      << " sections:";
  for (const DumpedSection& section : dump.sections) {
    *os << "\n";
    // Each section starts on a line of its own, which keeps the failure message of a large dump
    // readable.
    PrintTo(section, os);
  }
}

// Runs dfndump and reads its standard output back as sections.
Dump runDump(const std::vector<std::string>& arguments, const std::string& workingDirectory = {}) {
  RunOptions options;
  options.workingDirectory = workingDirectory;
  const ProgramResult result = runProgram(dfndumpPath(), arguments, options);
  Dump dump;
  dump.err = result.err;
  dump.status = result.status;
  // Unreadable output is recorded as a failure together with its text, and the sections stay
  // empty. The test still goes on to compare the error text and the status, which often tell why.
  try {
    dump.sections = readDump(result.out);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "standard output is no dump (" << error.what() << "):\n" << result.out;
  }
  return dump;
}

// The parts one after another (where "literal" + text would do, but gcc 12
// warns wrongly about it).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    text += part;
  }
  return text;
}

std::string upperAscii(std::string text) {
  for (char& c : text) {
    // Only a to z change, whatever the locale: a byte such as \xE4 stays as it is, which
    // std::toupper would not promise.
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

// An entry as the plain rule leaves it.
DumpedEntry plain(std::int64_t line, std::string raw, std::string key, std::string value,
                  std::int64_t tagId) {
  // Lines count from 0. plain(4, "DEX=5 10", "DEX", "5 10", 36) repeats "DEX" as the upper-cased
  // key and the tag text and "5 10" as the converted text, with the converted number 0.
  const std::string upper = upperAscii(key);
  return DumpedEntry{line, raw, key, upper, value, tagId, key, value, 0};
}

// The keyword rule differs from the plain one in the tag text alone, so "name=Sword" changes from
// "name" to "NAME" there.
DumpedEntry keyword(DumpedEntry entry) {
  entry.tagText = entry.upperKey;
  return entry;
}

// The item rule changes either the converted text or the converted number of an entry; the
// argument's type picks the overload. The value itself stays as written in the file.
DumpedEntry converted(DumpedEntry entry, std::string text) {
  entry.convertedText = std::move(text);
  return entry;
}

DumpedEntry converted(DumpedEntry entry, std::int64_t number) {
  entry.convertedNumber = number;
  return entry;
}

TEST(DfnDump, FileModeWritesEverySectionInStoreOrder) {
  TempTree tree;
  // The numbers beside the lines are the zero-based ones that the expected records carry. The
  // fixture mixes a late brace, a repeated header, a brace inside an open section, an empty header
  // and header bytes past ASCII, so inserting a line shifts every expectation after it.
  tree.write("a.dfn",
             "// a comment\n"             // 0
             "[Dagger]\n"                 // 1
             "\n"                         // 2
             "// the brace comes late\n"  // 3
             "{\n"                        // 4
             "NAME=dagger\n"              // 5
             "\tdex = 5 10 \n"            // 6
             "NAME=\n"                    // 7
             "   \n"                      // 8
             "A=B=C\n"                    // 9
             "}\n"                        // 10
             "[Alpha]\n"                  // 11
             "{\n"                        // 12
             "NAME=first\n"               // 13
             "}\n"                        // 14
             "[ALPHA]\n"                  // 15
             "{\n"                        // 16
             "}\n"                        // 17
             "[ab]\n"                     // 18
             "{\n"                        // 19
             "NAME=dropped\n"             // 20
             "{\n"                        // 21
             "NAME=fresh\n"               // 22
             "}\n"                        // 23
             "[]\n"                       // 24
             "{\n"                        // 25
             "key=v // comment\n"         // 26
             "}\n"                        // 27
             "[\xC4z]\n"                  // 28
             "{\n"                        // 29
             "}\n"                        // 30
             "[A]\n"                      // 31
             "{\n"                        // 32
             "=x\n"                       // 33
             "}\n"                        // 34
             "[Zed]\n"                    // 35
             "{\n"                        // 36
             "newbie\n"                   // 37
             "}\n"                        // 38
             "[\xE4Z]\n"                  // 39
             "{\n"                        // 40
             "}\n");                      // 41
  const std::vector<DumpedSection> sections{
      {-1, "", "", "a.dfn", 25, {plain(26, "key=v", "key", "v", -1)}},
      {-1, "A", "A", "a.dfn", 32, {plain(33, "=x", "", "x", -1)}},
      {-1, "AB", "ab", "a.dfn", 21, {plain(22, "NAME=fresh", "NAME", "fresh", 115)}},
      {-1, "ALPHA", "ALPHA", "a.dfn", 16, {}},
      {-1,
       "DAGGER",
       "Dagger",
       "a.dfn",
       4,
       {plain(5, "NAME=dagger", "NAME", "dagger", 115), plain(6, "dex = 5 10", "dex", "5 10", 36),
        plain(7, "NAME=", "NAME", "", 115), plain(8, "   ", "   ", "", -1),
        plain(9, "A=B=C", "A", "B=C", -1)}},
      {-1, "ZED", "Zed", "a.dfn", 36, {plain(37, "newbie", "newbie", "", 119)}},
      {-1, "\xC4Z", "\xC4z", "a.dfn", 29, {}},
      {-1, "\xE4Z", "\xE4Z", "a.dfn", 40, {}},  // not folded onto \xC4
  };
  const Dump expected{sections, "", 0};
  EXPECT_EQ(runDump({"a.dfn"}, tree.root()), expected);
  // A second argument is a path of its own in file mode, not a category: the
  // first file's records are written before it is found missing.
  const Dump missing{sections, "Does not exist: 0" + std::string(kLineEnd), 1};
  EXPECT_EQ(runDump({"a.dfn", "0"}, tree.root()), missing);
}

// The same two files in the directory of every category given.
void writeCategoryFiles(const TempTree& tree, const std::vector<std::string_view>& directories) {
  for (const std::string_view directory : directories) {
    // A string_view cannot be joined with "+" to a literal, hence the copy.
    const std::string base(directory);
    // The lines are chosen to tell the three rules apart: an empty value, a pair of numbers, a
    // text to upper-case, the exempt ITEMLIST and a flag.
    tree.write(base + "/a.dfn",
               "[Sword]\n"          // 0
               "{\n"                // 1
               "name=Sword\n"       // 2
               "NAME=\n"            // 3
               "DEX=5 10\n"         // 4
               "equipitem=sword\n"  // 5
               "ITEMLIST=sword\n"   // 6
               "NEWBIE\n"           // 7
               "}\n");
    // The second file lies one level down, so the test also needs dfndump to search
    // subdirectories.
    tree.write(base + "/sub/b.dfn",
               "[axe]\n"      // 0
               "{\n"          // 1
               "AC=0x10 7\n"  // 2
               "}\n");
  }
}

// The expected entries of the two files' sections for one category. They differ between categories
// only through the rule that the number selects.
struct CategoryCase {
  std::string_view directory;
  std::int64_t number;
  std::vector<DumpedEntry> swordEntries;
  std::vector<DumpedEntry> axeEntries;
};

std::vector<CategoryCase> categoryCases() {
  // Each entry starts in its plain form, and the other rules' expectations are derived from it, so
  // the line numbers and raw texts are written only once.
  const DumpedEntry name = plain(2, "name=Sword", "name", "Sword", 115);
  const DumpedEntry emptyName = plain(3, "NAME=", "NAME", "", 115);
  const DumpedEntry dex = plain(4, "DEX=5 10", "DEX", "5 10", 36);
  const DumpedEntry equip = plain(5, "equipitem=sword", "equipitem", "sword", 48);
  const DumpedEntry itemList = plain(6, "ITEMLIST=sword", "ITEMLIST", "sword", 85);
  const DumpedEntry newbie = plain(7, "NEWBIE", "NEWBIE", "", 119);
  const DumpedEntry ac = plain(2, "AC=0x10 7", "AC", "0x10 7", 0);
  // emptyName is missing because the item rule drops a line with an empty value; newbie has no
  // value either, but stays as a flag. DEX takes the second number of "5 10", which is 10.
  const std::vector<DumpedEntry> itemSword{name, converted(dex, 10), converted(equip, "SWORD"),
                                           itemList, newbie};
  // AC takes the first number of "0x10 7", and the prefix makes it hexadecimal: 16.
  const std::vector<DumpedEntry> itemAxe{converted(ac, 16)};
  return {
      {"items", 0, itemSword, itemAxe},
      {"npc", 1, itemSword, itemAxe},
      {"advance", 11, itemSword, itemAxe},
      {"harditems", 18, itemSword, itemAxe},
      {"create",
       2,
       {keyword(name), keyword(emptyName), keyword(dex), keyword(equip), keyword(itemList),
        keyword(newbie)},
       {keyword(ac)}},
      {"spawn",
       14,
       {keyword(name), keyword(emptyName), keyword(dex), keyword(equip), keyword(itemList),
        keyword(newbie)},
       {keyword(ac)}},
      {"misc", 4, {name, emptyName, dex, equip, itemList, newbie}, {ac}},
      {"maps", 23, {name, emptyName, dex, equip, itemList, newbie}, {ac}},
  };
}

TEST(DfnDump, OneCategoryModeDecodesByTheCategoryRule) {
  TempTree tree;
  const std::vector<CategoryCase> cases = categoryCases();
  std::vector<std::string_view> directories;
  for (const CategoryCase& c : cases) {
    directories.push_back(c.directory);
  }
  // All the directories share one tree while each run names one number, so records from any other
  // category would show up as a mismatch.
  writeCategoryFiles(tree, directories);
  for (const CategoryCase& c : cases) {
    const std::string directory = under(tree.root(), c.directory);
    const Dump expected{
        {{c.number, "AXE", "axe", under(directory, "sub/b.dfn"), 1, c.axeEntries},
         {c.number, "SWORD", "Sword", under(directory, "a.dfn"), 1, c.swordEntries}},
        "",
        0};
    EXPECT_EQ(runDump({tree.root(), std::to_string(c.number)}), expected) << c.directory;
  }
}

// A data directory with every category directory, empty unless written to.
void makeDataDirectory(const TempTree& tree) {
  // With a number given, a missing category directory is a fault, as the cases for 1 and 5 further
  // down show. The runs over all categories therefore start from a full set.
  for (const std::string_view directory : kCategoryDirectories) {
    tree.makeDirectory(directory);
  }
}

TEST(DfnDump, AllCategoriesModeWritesEachCategoryAfterItsCheck) {
  TempTree tree;
  makeDataDirectory(tree);
  // The same header, in three spellings, stands in three categories. Each keeps its own section,
  // so a store carried over from one category to the next would show here.
  tree.write("items/a.dfn", "[Same]\n{\nNAME=\nNAME=item\n}\n");
  tree.write("npc/a.dfn", "[same]\n{\nNAME=npc\n}\n[Other]\n{\n}\n");
  tree.write("spawn/a.dfn", "[SAME]\n{\nname=spawn\n}\n");
  const std::string& root = tree.root();
  const Dump expected{{
                          {0,
                           "SAME",
                           "Same",
                           under(root, "items/a.dfn"),
                           1,
                           {plain(3, "NAME=item", "NAME", "item", 115)}},
                          {1, "OTHER", "Other", under(root, "npc/a.dfn"), 5, {}},
                          {1,
                           "SAME",
                           "same",
                           under(root, "npc/a.dfn"),
                           1,
                           {plain(2, "NAME=npc", "NAME", "npc", 115)}},
                          {14,
                           "SAME",
                           "SAME",
                           under(root, "spawn/a.dfn"),
                           1,
                           {keyword(plain(2, "name=spawn", "name", "spawn", 115))}},
                      },
                      "",
                      0};
  EXPECT_EQ(runDump({root}), expected);
}

TEST(DfnDump, AFaultKeepsTheLinesWrittenBeforeIt) {
  TempTree tree;
  makeDataDirectory(tree);
  tree.write("items/a.dfn", "[Dagger]\n{\nNAME=dagger\n}\n");
  tree.write("npc/bad.dfn", "[Orc]\n{\nNAME=orc\n}\n{\n");
  const std::string& root = tree.root();
  // Category 0 was checked and written before category 1 failed, so its record stays. Orc does not
  // appear even though it ended before the fault: a category is written only once its whole check
  // has passed.
  const Dump expected{{{0,
                        "DAGGER",
                        "Dagger",
                        under(root, "items/a.dfn"),
                        1,
                        {plain(2, "NAME=dagger", "NAME", "dagger", 115)}}},
                      "Section start found before section header at line: 4 in file: " +
                          under(root, "npc/bad.dfn") + std::string(kLineEnd),
                      1};
  EXPECT_EQ(runDump({root}), expected);
}

TEST(DfnDump, WritesNothingButTheFaultLineWhenTheFirstCheckFails) {
  TempTree tree;
  tree.write("bad.dfn", "[A]\n{\nNAME=x\n}\n}\n");
  tree.write("data/items/bad.dfn", "[A]\n{\nNAME=x\n[B]\n");
  tree.write("data/misc/bad.dfn", "[A]\n{\nNAME=x\n");
  tree.write("data/spawn/ok.dfn", "[A]\n{\n}\n");
  tree.write("empty.dfn", "");
  const std::string data = tree.path("data");
  struct FaultCase {
    std::vector<std::string> arguments;
    std::string err;
    int status;
  };
  const std::vector<FaultCase> cases{
      {{},
       "Requires the file name to check" + std::string(kLineEnd) +
           "See dfndump --help for how to run it." + std::string(kLineEnd),
       1},
      {{"nope.dfn"}, "Does not exist: nope.dfn" + std::string(kLineEnd), 1},
      {{"nope", "0"}, "Does not exist: nope" + std::string(kLineEnd), 1},
      {{"bad.dfn"},
       "Section end found before section header at line: 4 in file: bad.dfn" +
           std::string(kLineEnd),
       1},
      {{data, "abc"}, "Can not process category number: abc" + std::string(kLineEnd), 1},
      {{data, ""}, "Can not process category number: " + std::string(kLineEnd), 1},
      {{data, "24"}, "No subdirectory defined for category number: 24" + std::string(kLineEnd), 1},
      {{data, "-1"}, "No subdirectory defined for category number: -1" + std::string(kLineEnd), 1},
      {{data, "1"},
       "Data category directory does not exist: " + under(data, "npc") + std::string(kLineEnd),
       1},
      {{data, "4"},
       "End of file before closing section found: " + under(data, "misc/bad.dfn") +
           std::string(kLineEnd),
       1},
      {{data, "0"},
       "Section header found while in section or after sectionheader 'A' at line 3 in file: " +
           under(data, "items/bad.dfn") + std::string(kLineEnd),
       1},
      {{data},
       "Section header found while in section or after sectionheader 'A' at line 3 in file: " +
           under(data, "items/bad.dfn") + std::string(kLineEnd),
       1},
      {{"empty.dfn"}, "", 0},
      {{data, "5"},
       "Data category directory does not exist: " + under(data, "skills") + std::string(kLineEnd),
       1},
  };
  RunOptions options;
  options.workingDirectory = tree.root();
  for (const FaultCase& c : cases) {
    const ProgramResult result = runProgram(dfndumpPath(), c.arguments, options);
    EXPECT_EQ(result, (ProgramResult{"", c.err, c.status}))
        << ::testing::PrintToString(c.arguments);
  }
}

TEST(DfnDump, WritesLargeStoresWhole) {
  TempTree tree;
  constexpr int kEntries = 6000;
  constexpr int kSections = 3000;
  std::string text = "[Big]\n{\n";
  for (int i = 0; i < kEntries; ++i) {
    // Each value holds quotes and a backslash, which JSON must escape, and a byte that is not
    // valid UTF-8 on its own, so every record exercises the escaping.
    text += joined({"NAME=value \"", std::to_string(i), "\" \\ \xE9\n"});
  }
  text += "}\n";
  for (int i = 0; i < kSections; ++i) {
    // Starting at 100000 gives all the names six digits, so their byte order is also their numeric
    // order and section i can be found by its index.
    text += joined({"[S", std::to_string(100000 + i), "]\n{\nDEX=1 ", std::to_string(i), "\n}\n"});
  }
  tree.write("items/big.dfn", text);
  const Dump dump = runDump({tree.root(), "0"});
  EXPECT_EQ(dump.err, "");
  EXPECT_EQ(dump.status, 0);
  // These checks are ASSERTs because the loops below index by the expected counts and would read
  // past the end of a shorter result.
  ASSERT_EQ(dump.sections.size(), std::size_t{kSections} + 1);
  // "BIG" sorts before all the keys that start with "S", so the large section comes first and the
  // small ones follow from index 1.
  const DumpedSection& big = dump.sections.front();
  ASSERT_EQ(big.key, "BIG");
  ASSERT_EQ(big.entries.size(), std::size_t{kEntries});
  for (int i = 0; i < kEntries; ++i) {
    const std::string value = joined({"value \"", std::to_string(i), "\" \\ \xE9"});
    EXPECT_EQ(big.entries[static_cast<std::size_t>(i)],
              plain(2 + i, joined({"NAME=", value}), "NAME", value, 115))
        << i;
  }
  for (int i = 0; i < kSections; ++i) {
    const DumpedSection& section = dump.sections[static_cast<std::size_t>(i) + 1];
    // The header line of small section i. Two lines, 6000 entries and a closing brace come before
    // the first, and each section takes four lines: i = 0 gives 6003, with its brace on 6004 and
    // DEX on 6005.
    const std::int64_t firstLine = 2 + kEntries + 1 + std::int64_t{4} * i;
    const std::string value = joined({"1 ", std::to_string(i)});
    const std::string header = joined({"S", std::to_string(100000 + i)});
    const DumpedEntry dex = plain(firstLine + 2, joined({"DEX=", value}), "DEX", value, 36);
    // DEX converts to the second number of "1 i", which is i, so every section expects a different
    // number and a mix-up between sections would show.
    const DumpedSection expected{
        0, header, header, under(tree.root(), "items/big.dfn"), firstLine + 1, {converted(dex, i)}};
    EXPECT_EQ(section, expected) << i;
  }
}

// Every byte from 0x01 to 0xFF but those listed, in ascending order.
std::string bytesExcept(std::string_view excluded) {
  std::string bytes;
  // The counter is an int because an 8-bit one could never exceed 0xFF and the loop would not end.
  // Zero is left out.
  for (int byte = 1; byte <= 0xFF; ++byte) {
    const char c = static_cast<char>(byte);
    if (excluded.find(c) == std::string_view::npos) {
      bytes.push_back(c);
    }
  }
  return bytes;
}

// What a script file cannot carry anywhere: the line end and the end-of-file
// byte. One "/" in a row never starts a comment, and a CR stays in the text
// unless a LF follows it.
constexpr std::string_view kNowhere = "\n\x1A";

// The letters at both ends keep the blanks among the bytes away from the edges, where trimming
// would remove them. The header leaves out its closing "]", and the key leaves out "=", which
// would end it early. The value may hold "=", since only the first one in a line splits. In
// ascending order the byte after CR is 0x0E, so no CR meets a line end.
struct ByteFixture {
  std::string header = joined({"A", bytesExcept(joined({kNowhere, "]"})), "Z"});
  std::string key = joined({"K", bytesExcept(joined({kNowhere, "="})), "k"});
  std::string value = joined({"V", bytesExcept(kNowhere), "v"});
  std::string fileName = bytesExcept("/");  // a file name may hold any byte but "/"
};

TEST(DfnDump, RoundTripFixtureCarriesEveryByte) {
  const ByteFixture fixture;
  std::set<unsigned char> carried;
  for (const std::string& text : {fixture.header, fixture.key, fixture.value}) {
    carried.insert(text.begin(), text.end());
  }
  // What one text leaves out another supplies: "]" is in the key and the value, "=" in the header
  // and the value. Together they carry 255 - 2 = 253 different bytes.
  EXPECT_EQ(carried.size(), 255U - kNowhere.size());
  // All 255 bytes but "/", which stays within the 255 bytes that Linux file systems commonly allow
  // for a name.
  EXPECT_EQ(fixture.fileName.size(), 254U);
  for (const std::string& text : {fixture.header, fixture.key, fixture.value}) {
    // Two slashes in a row would start a comment and cut the line short.
    EXPECT_EQ(text.find("//"), std::string::npos);
  }
}

TEST(DfnDump, GivesBackEveryByteOfHeaderKeyValueAndPath) {
  DFN_SKIP_UNDER_WINE("Windows names are UTF-16: no file bears a name of arbitrary bytes");
  const ByteFixture fixture;
  TempTree tree;
  // The key holds no "=", so the one added here is the first in the line and the split falls
  // exactly between the two parts.
  const std::string entryLine = fixture.key + "=" + fixture.value;
  tree.write(fixture.fileName, "[" + fixture.header + "]\n{\n" + entryLine + "\n}\n");
  const DumpedEntry entry{2,
                          entryLine,
                          fixture.key,
                          upperAscii(fixture.key),
                          fixture.value,
                          -1,
                          fixture.key,
                          fixture.value,
                          0};
  const Dump expected{
      {{-1, upperAscii(fixture.header), fixture.header, fixture.fileName, 1, {entry}}}, "", 0};
  // The name is given relative to the working directory, so the path in the record must equal the
  // file name byte for byte, line end included.
  EXPECT_EQ(runDump({fixture.fileName}, tree.root()), expected);
}

TEST(DfnDump, UpperCasesOnlyTheLettersAToZOfAnUpperTextValue) {
  const ByteFixture fixture;
  TempTree tree;
  const std::string entryLine = "EQUIPITEM=" + fixture.value;
  // The file name is plain, so this test also runs under wine, where the one above is skipped. The
  // file lies in items because only the item rule converts EQUIPITEM.
  tree.write("items/bytes.dfn", "[" + fixture.header + "]\n{\n" + entryLine + "\n}\n");
  // Only the converted text is upper-cased; the raw line and the value keep every byte. Letters
  // past ASCII must stay unchanged in the converted text too.
  const DumpedEntry entry =
      converted(plain(2, entryLine, "EQUIPITEM", fixture.value, 48), upperAscii(fixture.value));
  const Dump expected{{{0,
                        upperAscii(fixture.header),
                        fixture.header,
                        under(tree.root(), "items/bytes.dfn"),
                        1,
                        {entry}}},
                      "",
                      0};
  EXPECT_EQ(runDump({tree.root(), "0"}), expected);
}

}  // namespace
}  // namespace dfn::testing

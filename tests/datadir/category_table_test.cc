// The category table, the progress labels, the category argument and path joining.
#include "datadir/category_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "app/directory_modes.h"
#include "datadir/file_status.h"

namespace dfn {
namespace {

// Holds a second, hand-written copy of the category table and checks the lookup functions and the
// public table against it row by row. The remaining tests feed parseCategoryNumber and joinPath
// from lists of inputs with their expected results. Parsing and table lookup are separate steps: a
// number such as 24 parses, and only the lookup finds no row for it.
struct CategoryRow {
  std::int32_t number;
  std::string_view subdirectory;
  std::string_view progressLine;
};

// Subdirectory and progress line differ for 1 and 3 ("npc"/"npcs", "regions"/"region").
constexpr std::array<CategoryRow, 24> kCategories{{
    {0, "items", "Checking items..."},
    {1, "npc", "Checking npcs..."},
    {2, "create", "Checking create..."},
    {3, "regions", "Checking region..."},
    {4, "misc", "Checking misc..."},
    {5, "skills", "Checking skills..."},
    {6, "location", "Checking location..."},
    {7, "menus", "Checking menus..."},
    {8, "spells", "Checking spells..."},
    {9, "newbie", "Checking newbie..."},
    {10, "titles", "Checking titles..."},
    {11, "advance", "Checking advance..."},
    {12, "house", "Checking house..."},
    {13, "colors", "Checking colors..."},
    {14, "spawn", "Checking spawn..."},
    {15, "html", "Checking html..."},
    {16, "race", "Checking race..."},
    {17, "weather", "Checking weather..."},
    {18, "harditems", "Checking harditems..."},
    {19, "command", "Checking command..."},
    {20, "msgboard", "Checking msgboard..."},
    {21, "carve", "Checking carve..."},
    {22, "creatures", "Checking creatures..."},
    {23, "maps", "Checking maps..."},
}};

TEST(CategoryTable, NamesTheSubdirectoryOfEveryCategory) {
  for (const CategoryRow& row : kCategories) {
    // The lookup returns an optional because a number may have no row; the expected folder is
    // wrapped to match it.
    EXPECT_EQ(categorySubdirectory(row.number), std::optional(row.subdirectory))
        << "category " << row.number;
  }
}

// The public table is the one the checker and the front ends use.
TEST(CategoryTable, ThePublicTableHoldsEveryRowInNumberOrder) {
  // Fatal on a mismatch, because the loop below indexes the public table by the numbers of this
  // one.
  ASSERT_EQ(categories().size(), kCategories.size());
  for (const CategoryRow& row : kCategories) {
    // Uses the category number as the index, so a row must sit at the position its number names:
    // row 3 has to be the fourth element.
    const Category& category = categories()[static_cast<std::size_t>(row.number)];
    EXPECT_EQ(category.number, row.number);
    EXPECT_EQ(category.folder, row.subdirectory) << "category " << row.number;
    // Folder and label are checked apart since one cannot be derived from the other: row 1 pairs
    // npc with "Checking npcs...".
    EXPECT_EQ(category.progressLabel, row.progressLine) << "category " << row.number;
  }
}

TEST(CategoryTable, HasNoRowOutsideZeroToTwentyThree) {
  // -1 and 24 lie just outside the two ends, and the extreme values show that the range test holds
  // for the whole type.
  for (const std::int32_t number : {-1, 24, 25, 100, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max()}) {
    EXPECT_EQ(categorySubdirectory(number), std::nullopt) << "category " << number;
  }
}

TEST(ProgressLabel, IsTheLineOfEveryCategory) {
  for (const CategoryRow& row : kCategories) {
    // For 3 the label says region although the folder is regions.
    EXPECT_EQ(progressLabel(row.number), row.progressLine) << "category " << row.number;
  }
}

// An empty number means that the argument is refused.
struct NumberCase {
  std::string_view argument;
  std::optional<std::int32_t> number;
};

// Leading white space is skipped, one sign may follow, and at least one digit must come directly
// after it. Reading stops at the first other character, so 0x10 gives 0 and " 7abc" gives 7. A
// value beyond 32 bits is refused, not clamped: 2147483647 is read, 2147483648 is not.
TEST(ParseCategoryNumber, ReadsASignedDecimalAndIgnoresTheRest) {
  const NumberCase cases[] = {
      {"0", 0},
      {"7", 7},
      {"23", 23},
      {"24", 24},
      {"-1", -1},
      {"+5", 5},
      {"007", 7},
      {"08", 8},  // decimal, not octal
      {"0x10", 0},
      {" 7abc", 7},
      {"\t\n\v\f\r 12", 12},
      {"3 4", 3},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"abc", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"- 1", std::nullopt},
      {"x7", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999", std::nullopt},
      {"99999999999999999999999999", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(parseCategoryNumber(c.argument), c.number) << "argument \"" << c.argument << '"';
  }
}

TEST(JoinPath, InsertsOneSeparatorUnlessTheDirectoryEndsInOne) {
  struct JoinCase {
    std::string_view directory;
    std::string_view name;
    std::string_view joined;
  };
#if defined(_WIN32)
  // The preferred separator is "\\"; a directory that ends in "/" keeps it.
  const JoinCase cases[] = {
      {"data", "items", "data\\items"},
      {"data\\", "items", "data\\items"},
      {"data/", "items", "data/items"},
      {"data\\\\", "items", "data\\\\items"},
      {"C:\\", "items", "C:\\items"},
      {"./data", "npc", "./data\\npc"},
      {"", "items", "items"},
      {"data\\items", "priority.nfo", "data\\items\\priority.nfo"},
  };
#else
  // Separators already at the end are kept as they are, so "data//" stays doubled. An empty
  // directory yields the bare name; a separator in front would turn it into an absolute path.
  const JoinCase cases[] = {
      {"data", "items", "data/items"},
      {"data/", "items", "data/items"},
      {"data//", "items", "data//items"},
      {"/", "items", "/items"},
      {"./data", "npc", "./data/npc"},
      {"", "items", "items"},
      {"data/items", "priority.nfo", "data/items/priority.nfo"},
  };
#endif
  for (const JoinCase& c : cases) {
    // The message shows both inputs, since several cases share the same result.
    EXPECT_EQ(joinPath(c.directory, c.name), c.joined) << c.directory << " + " << c.name;
  }
}

}  // namespace
}  // namespace dfn

// --category: the files of file mode decoded under a category's rule, and
// its usage faults; the whole output, error output and exit status of the
// built programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn {
namespace {

using testing::ProgramResult;
using testing::RunOptions;
using testing::TempTree;

// A weight of one number and of two, an empty name and a lower-case key.
constexpr const char* kSword = "[Sword]\n{\nWEIGHT=100\nWEIGHT=5 7\nNAME=\nloot=gold\n}\n";

std::string entry(int line, const std::string& raw, const std::string& key,
                  const std::string& upper, const std::string& value, int tag,
                  const std::string& tagText, const std::string& converted, int number) {
  return R"({"lineNumber":)" + std::to_string(line) + R"(,"rawLine":")" + raw + R"(","key":")" +
         key + R"(","upperKey":")" + upper + R"(","value":")" + value + R"(","tagId":)" +
         std::to_string(tag) + R"(,"tagText":")" + tagText + R"(","convertedText":")" + converted +
         R"(","convertedNumber":)" + std::to_string(number) + "}";
}

std::string sword(int category, const std::string& entries) {
  return R"({"category":)" + std::to_string(category) +
         R"(,"key":"SWORD","header":"Sword","filePath":"sword.dfn","lineNumber":1,"entries":[)" +
         entries + "]}\n";
}

class CategoryOption : public ::testing::Test {
 protected:
  CategoryOption() {
    tree_.write("sword.dfn", kSword);
    tree_.makeDirectory("data/items");
    here_.workingDirectory = tree_.root();
  }

  ProgramResult check(const std::vector<std::string>& arguments) const {
    return testing::withLinuxLineEnds(
        testing::runProgram(testing::dfncheckPath(), arguments, here_));
  }
  ProgramResult dump(const std::vector<std::string>& arguments) const {
    return testing::withLinuxLineEnds(testing::runProgram(testing::dfndumpPath(), arguments, here_),
                                      true);
  }

  TempTree tree_;
  RunOptions here_;
};

TEST_F(CategoryOption, DecodesTheFilesUnderThatCategorysRule) {
  const std::string weight100 =
      entry(2, "WEIGHT=100", "WEIGHT", "WEIGHT", "100", 196, "WEIGHT", "100", 0);
  const std::string weightPair =
      entry(3, "WEIGHT=5 7", "WEIGHT", "WEIGHT", "5 7", 196, "WEIGHT", "5 7", 5);
  const std::string name = entry(4, "NAME=", "NAME", "NAME", "", 115, "NAME", "", 0);
  // The items rule: numbers taken by the key's kind, the empty name dropped.
  const ProgramResult items{
      sword(0, weight100 + "," + weightPair + "," +
                   entry(5, "loot=gold", "loot", "LOOT", "gold", 95, "loot", "GOLD", 0)),
      "", 0};
  EXPECT_EQ(dump({"--category=items", "sword.dfn"}), items);
  EXPECT_EQ(dump({"--category=0", "sword.dfn"}), items);
  EXPECT_EQ(dump({"--category", "items", "sword.dfn"}), items);
  // The keyword rule: the tag upper-cased, values as written.
  const std::string plainWeightPair =
      entry(3, "WEIGHT=5 7", "WEIGHT", "WEIGHT", "5 7", 196, "WEIGHT", "5 7", 0);
  EXPECT_EQ(dump({"--category=spawn", "sword.dfn"}),
            (ProgramResult{
                sword(14, weight100 + "," + plainWeightPair + "," + name + "," +
                              entry(5, "loot=gold", "loot", "LOOT", "gold", 95, "LOOT", "gold", 0)),
                "", 0}));
  // Without the option, and under a plain category, values stay as written.
  const std::string plain = weight100 + "," + plainWeightPair + "," + name + "," +
                            entry(5, "loot=gold", "loot", "LOOT", "gold", 95, "loot", "gold", 0);
  EXPECT_EQ(dump({"sword.dfn"}), (ProgramResult{sword(-1, plain), "", 0}));
  EXPECT_EQ(dump({"--category=misc", "sword.dfn"}), (ProgramResult{sword(4, plain), "", 0}));
  // The last given counts; it holds for every file, and for standard input.
  EXPECT_EQ(dump({"--category=misc", "--category=npcs", "sword.dfn"}).out.substr(0, 14),
            R"({"category":1,)");
  RunOptions piped = here_;
  piped.stdinPath = tree_.path("sword.dfn");
  EXPECT_EQ(testing::withLinuxLineEnds(
                testing::runProgram(testing::dfndumpPath(),
                                    {"--category=items", "--stdin-name=sword.dfn", "-"}, piped),
                true),
            items);
}

TEST_F(CategoryOption, GivesTheWarningsOfThatCategorysRule) {
  const std::string passed = "No syntax errors detected in sword.dfn\n";
  EXPECT_EQ(check({"--category=advance", "--warnings=entry-dropped", "sword.dfn"}),
            (ProgramResult{passed,
                           "Warning: Entry 'NAME' without a value not loaded (in this category "
                           "only flag keys load without one) at line 4 in file: sword.dfn\n"
                           "Checked 1 script file, 1 section: 0 faults, 1 warning\n",
                           0}));
  EXPECT_EQ(check({"--warnings=entry-dropped", "sword.dfn"}),
            (ProgramResult{passed, "Checked 1 script file, 1 section: 0 faults, 0 warnings\n", 0}));
}

TEST_F(CategoryOption, ThatNamesNoCategoryIsAUsageFault) {
  for (const std::string value : {"24", "-1", "Items", "item", "x", "", "99999999999"}) {
    EXPECT_EQ(check({"--category=" + value, "sword.dfn"}),
              (ProgramResult{"",
                             "Unknown category: " + value +
                                 " (a number from 0 to 23 or a folder name such as items; see "
                                 "dfncheck --help)\n",
                             1}))
        << value;
  }
  EXPECT_EQ(check({"--category"}),
            (ProgramResult{"", "Option needs a value: --category (see dfncheck --help)\n", 1}));
  EXPECT_EQ(dump({"--category=24", "sword.dfn"}),
            (ProgramResult{"",
                           "Unknown category: 24 (a number from 0 to 23 or a folder name such as "
                           "items; see dfndump --help)\n",
                           1}));
}

TEST_F(CategoryOption, IsNotTakenWithADataDirectory) {
  const std::string fault =
      "Option not taken with a data directory: --category (its category follows the directory; "
      "see dfncheck --help)\n";
  EXPECT_EQ(check({"--category=items", "data"}), (ProgramResult{"", fault, 1}));
  EXPECT_EQ(check({"--category=items", "--all", "data", "0"}), (ProgramResult{"", fault, 1}));
  EXPECT_EQ(dump({"--category=0", "data", "0"}),
            (ProgramResult{"",
                           "Option not taken with a data directory: --category (its category "
                           "follows the directory; see dfndump --help)\n",
                           1}));
}

}  // namespace
}  // namespace dfn

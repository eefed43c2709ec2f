// dfncheck on a data directory: all categories in turn, or the one given.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "data_tree.h"
#include "dfn/categories.h"
#include "support/system_path.h"

namespace dfn::testing {
namespace {

const std::string kClean = line("No syntax errors detected ");

TEST(AllCategoriesMode, PrintsTheTwentyFourProgressLinesAndSucceeds) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/weapons.dfn", "[Dagger]\n{\nNAME=dagger\nWEIGHT=100\n}\n");
  tree.write("data/npc/guards/town.dfn", "// guards\n[Guard]\n{\nNAME=a guard\nSTR=90 100\n}\n");
  // The text is the same as kStartFault, yet the run must succeed: a file without the .dfn
  // extension is not checked.
  tree.write("data/maps/notes.txt", "{\n");
  EXPECT_EQ(runDfncheck({data}), succeeded(progressThrough(23) + kClean));
}

TEST(AllCategoriesMode, StopsAtTheFirstFaultyCategory) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  const std::string bad = tree.write("data/skills/bad.dfn", kStartFault);
  // Skills is category 5 and location 6, so this second fault must stay unreported and the
  // progress must end after six lines.
  tree.write("data/location/bad.dfn", "}\n");
  EXPECT_EQ(runDfncheck({data}), failed(progressThrough(5), startFaultMessage(bad)));
}

TEST(AllCategoriesMode, ReportsAMissingCategoryDirectoryByItsJoinedPath) {
  const TempTree tree;
  // Leaves out category 2, create, so categories 0 and 1 pass and a third progress line comes
  // before the fault.
  const std::string data = plantDataDirectory(tree, "data", 2);
  const std::string missing = "Data category directory does not exist: " + under(data, "create");
  EXPECT_EQ(runDfncheck({data}), failed(progressThrough(2), missing));
  // No second separator after one typed; on Windows "/" is one too.
  EXPECT_EQ(runDfncheck({data + kSeparator}), failed(progressThrough(2), missing));
  // The expected path is joined by hand because the typed slash is kept, whatever kSeparator is.
  EXPECT_EQ(
      runDfncheck({data + "/"}),
      failed(progressThrough(2), "Data category directory does not exist: " + data + "/create"));
  // A relative argument stays relative in the message.
  RunOptions inTree;
  inTree.workingDirectory = tree.root();
  EXPECT_EQ(runDfncheck({"data"}, inTree),
            failed(progressThrough(2),
                   "Data category directory does not exist: " + systemPath("data/create")));
}

TEST(AllCategoriesMode, ChecksTheFilesUnderThePathAsTyped) {
  const TempTree tree;
  plantDataDirectory(tree);
  tree.write("data/spells/circle1/bad.dfn", kStartFault);
  RunOptions inTree;
  // Running inside data with "." as the argument shows that the leading dot survives into the path
  // of a nested file in category 8.
  inTree.workingDirectory = under(tree.root(), "data");
  EXPECT_EQ(runDfncheck({"."}, inTree),
            failed(progressThrough(8), startFaultMessage(systemPath("./spells/circle1/bad.dfn"))));
}

struct OneCategoryCase {
  std::string argument;
  ProgramResult result;
};

TEST(OneCategoryMode, ConvertsTheArgumentAndChecksThatCategory) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  const auto noRow = [](const std::string& number) {
    return failed(line("Checking category: " + number),
                  "No subdirectory defined for category number: " + number);
  };
  const auto unusable = [](const std::string& argument) {
    return failed("", "Can not process category number: " + argument);
  };
  const OneCategoryCase cases[] = {
      {"0", succeeded(line("Checking category: 0") + kClean)},
      {"23", succeeded(line("Checking category: 23") + kClean)},
      {" 7abc", succeeded(line("Checking category: 7") + kClean)},
      {"+3", succeeded(line("Checking category: 3") + kClean)},
      {"007", succeeded(line("Checking category: 7") + kClean)},
      {"-1", noRow("-1")},
      {"24", noRow("24")},
      {"2147483647", noRow("2147483647")},
      {"-2147483648", noRow("-2147483648")},
      {"", unusable("")},
      {"abc", unusable("abc")},
      {"-", unusable("-")},
      {"99999999999", unusable("99999999999")},
      {"2147483648", unusable("2147483648")},
      {"-2147483649", unusable("-2147483649")},
      // A category by its folder's name, or by the word of its progress line.
      {"items", succeeded(line("Checking category: 0") + kClean)},
      {"npc", succeeded(line("Checking category: 1") + kClean)},
      {"npcs", succeeded(line("Checking category: 1") + kClean)},
      {"regions", succeeded(line("Checking category: 3") + kClean)},
      {"region", succeeded(line("Checking category: 3") + kClean)},
      {"maps", succeeded(line("Checking category: 23") + kClean)},
      // Names are matched as written, whole.
      {"Items", unusable("Items")},
      {"item", unusable("item")},
      {" items", unusable(" items")},
      {"items/", unusable("items/")},
      {"Checking items...", unusable("Checking items...")},
  };
  for (const OneCategoryCase& c : cases) {
    EXPECT_EQ(runDfncheck({data, c.argument}), c.result) << "argument \"" << c.argument << '"';
  }
}

TEST(OneCategoryMode, EveryCategoryHasItsFolderNameAndItsProgressWord) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  for (const Category& category : categories()) {
    std::string word(category.progressLabel);
    word = word.substr(std::string_view("Checking ").size());
    word.resize(word.size() - std::string_view("...").size());
    const ProgramResult byNumber = runDfncheck({data, std::to_string(category.number)});
    EXPECT_EQ(runDfncheck({data, std::string(category.folder)}), byNumber) << category.folder;
    EXPECT_EQ(runDfncheck({data, word}), byNumber) << word;
  }
  // dfndump takes the names too.
  tree.write("data/npc/a.dfn", "[A]\n{\n}\n");
  EXPECT_EQ(runDfndump({data, "npcs"}), runDfndump({data, "1"}));
  EXPECT_NE(runDfndump({data, "npc"}).out, "");
}

TEST(OneCategoryMode, ChecksOnlyThatCategory) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  const std::string bad = tree.write("data/regions/britain/bad.dfn", kStartFault);
  // Items is category 0, so a run over all categories would stop here; asking for 3 must report
  // the other fault.
  tree.write("data/items/bad.dfn", kStartFault);
  EXPECT_EQ(runDfncheck({data, "3"}), failed(line("Checking category: 3"), startFaultMessage(bad)));
  // A third argument changes nothing, and the faults in categories 0 and 3 do not affect 4.
  EXPECT_EQ(runDfncheck({data, "4", "ignored"}), succeeded(line("Checking category: 4") + kClean));
}

TEST(OneCategoryMode, NeedsOnlyTheCategoryDirectoryItChecks) {
  const TempTree tree;
  // Only category 1 gets a directory, so asking for 1 succeeds while 3 fails after its progress
  // line.
  tree.makeDirectory("data/npc");
  const std::string data = tree.path("data");
  EXPECT_EQ(runDfncheck({data, "1"}), succeeded(line("Checking category: 1") + kClean));
  EXPECT_EQ(runDfncheck({data, "3"}),
            failed(line("Checking category: 3"),
                   "Data category directory does not exist: " + under(data, "regions")));
}

}  // namespace
}  // namespace dfn::testing

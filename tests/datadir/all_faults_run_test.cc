// dfncheck --all on data directories: every fault of every file of every
// category, in the order the one-fault run would meet them; and the library's
// checkCategoryAll, whose first fault is the one checkCategory raises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_tree.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "support/system_path.h"

namespace dfn::testing {
namespace {

// Runs dfncheck and checkCategoryAll on planted trees and compares the faults gathered with a list
// built in the expected order. FaultyTree plants the faults, and itemFaults() and allFaults()
// spell out their messages, category by category and in walk order within items. The
// directory-mode tests compare output and exit status, and the last test holds the library's
// gathered faults against the single one checkCategory raises. Two further tests show that a
// file-system failure during the walk does not end it.
std::string endFault(const std::string& path) {
  return "End of file before closing section found: " + path;
}

// The labels run through 23, the last category, because under --all no fault cuts the run short.
std::string allProgress() { return progressThrough(23); }

// Faults in items (two files walked, one deferred below a subfolder), in npc,
// a missing category 3 and a fault at the end of maps.
class FaultyTree : public ::testing::Test {
 protected:
  // Category 3 is left out of the planted directory, so its missing folder is itself one of the
  // faults.
  FaultyTree() : data_(plantDataDirectory(tree_, "data", 3)) {
    // Naming late.dfn here holds it back until the other files of items are checked, which fixes
    // its place at the end.
    tree_.write("data/items/priority.nfo", "late.dfn\n");
    tree_.write("data/items/one.dfn", "{\n[A]\n{\n");  // a start fault, then the end of input
    tree_.write("data/items/two.dfn", "[A]\n{\n}\n}\n");
    // A file without faults among the others must add nothing to the report.
    tree_.write("data/items/clean.dfn", "[B]\n{\n}\n");
    late_ = tree_.write("data/items/sub/late.dfn", "}\n");
    npc_ = tree_.write("data/npc/n.dfn", std::string(kStartFault));
    maps_ = tree_.write("data/maps/m.dfn", "[M]\n{\nNAME=m\n");
  }

  // The faults of items in the order the walk meets the files.
  std::vector<std::string> itemFaults() const {
    std::vector<std::string> faults;
    // The file system decides the order in which a folder lists its files, so the expected order
    // is taken from a walk and not written down.
    for (const std::string& path : scriptFilesInWalkOrder(under(data_, "items"))) {
      // The separator in front makes the suffix match the whole file name, not merely the end of a
      // longer one.
      if (path.ends_with(kSeparator + std::string("one.dfn"))) {
        faults.push_back(startFaultMessage(path));
        faults.push_back(endFault(path));
      } else if (path.ends_with(kSeparator + std::string("two.dfn"))) {
        faults.push_back("Section end found before section header at line: 3 in file: " + path);
      }
    }
    // The deferred file matches neither branch of the loop and is added after it, as the check
    // reaches it last.
    faults.push_back("Section end found before section header at line: 0 in file: " + late_);
    return faults;
  }

  // Goes by category number: items is 0, npc 1, regions 3 and maps 23.
  std::vector<std::string> allFaults() const {
    std::vector<std::string> faults = itemFaults();
    faults.push_back(startFaultMessage(npc_));
    faults.push_back("Data category directory does not exist: " + under(data_, "regions"));
    faults.push_back(endFault(maps_));
    return faults;
  }

  static std::string lines(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
      joined += line(text);
    }
    return joined;
  }

  // Must be declared before data_, whose initializer already plants folders in this tree; members
  // are initialized in order of declaration.
  TempTree tree_;
  std::string data_;
  std::string late_;
  std::string npc_;
  std::string maps_;
};

TEST_F(FaultyTree, AllCategoriesReportEveryFaultAndGoOn) {
  // Progress goes to standard output and faults to standard error. One fault is enough for status
  // 1, and the closing success line is then left out.
  EXPECT_EQ(runDfncheck({"--all", data_}), (ProgramResult{allProgress(), lines(allFaults()), 1}));
  // With -q the progress disappears, but the faults and the status stay the same.
  EXPECT_EQ(runDfncheck({"--all", "-q", data_}), (ProgramResult{"", lines(allFaults()), 1}));
  // Without --all the first fault ends the run, as ever.
  EXPECT_EQ(runDfncheck({data_}), failed(progressThrough(0), itemFaults().front()));
}

TEST_F(FaultyTree, OneCategoryReportsEveryFaultOfIt) {
  EXPECT_EQ(runDfncheck({"--all", data_, "0"}),
            (ProgramResult{line("Checking category: 0"), lines(itemFaults()), 1}));
  // A single category is announced by its number, even when its folder is missing or, as for 24
  // below, the table has no such row.
  EXPECT_EQ(runDfncheck({"--all", data_, "3"}),
            failed(line("Checking category: 3"),
                   "Data category directory does not exist: " + under(data_, "regions")));
  EXPECT_EQ(
      runDfncheck({"--all", data_, "24"}),
      failed(line("Checking category: 24"), "No subdirectory defined for category number: 24"));
  // An argument that is no number fails before any progress line is printed.
  EXPECT_EQ(runDfncheck({"--all", data_, "x"}), failed("", "Can not process category number: x"));
  // Category 5 has no faults, so the run succeeds although other folders of the same tree are
  // faulty.
  EXPECT_EQ(runDfncheck({"--all", data_, "5"}),
            succeeded(line("Checking category: 5") + line("No syntax errors detected ")));
}

TEST_F(FaultyTree, GnuAndJsonFormatsInTheDirectoryModes) {
  const ProgramResult gnu = runDfncheck({"--all", "--format=gnu", data_, "23"});
  EXPECT_EQ(gnu, failed(line("Checking category: 23"), maps_ + ":2:1: error: " + endFault(maps_)));
  const ProgramResult json = runDfncheck({"--format=json", "--all", data_});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, "");
  // One object per fault on standard output, nothing else, last the missing
  // category and the end of input of maps.
  const std::string regions = jsonText(under(data_, "regions"));
  const std::string maps = jsonText(maps_);
  // A missing folder has no position, so line and column are null, while the end of input in maps
  // carries both.
  const std::string tail = R"({"path":")" + regions +
                           R"(","line":null,"column":null,"code":"category-missing",)"
                           R"("message":"Data category directory does not exist: )" +
                           regions + "\"}" + std::string(kLineEnd) + R"({"path":")" + maps +
                           R"(","line":2,"column":1,"code":"end-of-input-in-section",)"
                           R"("message":")" +
                           jsonText(endFault(maps_)) + "\"}" + std::string(kLineEnd);
  EXPECT_TRUE(json.out.ends_with(tail)) << json.out;
  std::size_t objects = 0;
  for (const char c : json.out) {
    objects += c == '\n' ? 1 : 0;
  }
  // Each object ends in one line feed, so the count must be seven: four faults in items and one
  // each in npc, regions and maps. Any extra line of progress would raise it.
  EXPECT_EQ(objects, allFaults().size());
  EXPECT_TRUE(json.out.starts_with(R"({"path":")")) << json.out;
}

TEST(AllFaults, ACleanTreeEndsInSuccess) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/a.dfn", "[A]\n{\n}\n");
  EXPECT_EQ(runDfncheck({"--all", data}),
            succeeded(allProgress() + line("No syntax errors detected ")));
}

TEST(AllFaults, TheWalkGoesOnPastAnEntryWhoseTypeCannotBeRead) {
  DFN_SKIP_UNDER_WINE("wine makes no symbolic links");
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  // Deferring z.dfn puts its fault after that of the link, whatever order the folder is listed in.
  tree.write("data/misc/priority.nfo", "z.dfn\n");
  // The link points at itself, so asking for the type of its target fails with an error instead of
  // an answer.
  const std::string loop = tree.symlink("data/misc/loop.dfn", "loop.dfn");
  const std::string late = tree.write("data/misc/z.dfn", std::string(kStartFault));
  EXPECT_EQ(runDfncheck({"--all", data, "4"}),
            (ProgramResult{line("Checking category: 4"),
                           "status: Too many levels of symbolic links: \"" + loop + "\"\n" +
                               startFaultMessage(late) + "\n",
                           1}));
}

TEST(AllFaults, TheWalkGoesOnPastAFolderItCannotEnter) {
  DFN_SKIP_UNDER_WINE("Windows files have no permission bits");
  const TempTree tree;
  // Permission bits do not stop a privileged user, so the test needs a run under another account
  // and is skipped where that is impossible.
  if (!unprivilegedRunWorks(tree)) {
    GTEST_SKIP() << "cannot run dfncheck as an unprivileged user on " << tree.root();
  }
  const std::string data = plantDataDirectory(tree);
  tree.write("data/misc/priority.nfo", "z.dfn\n");
  // This file lies in the folder that cannot be entered, so its fault must not show up in the
  // result.
  tree.write("data/misc/locked/bad.dfn", std::string(kStartFault));
  tree.chmod("data/misc/locked", 0);
  const std::string late = tree.write("data/misc/z.dfn", std::string(kStartFault));
  const std::string npc = tree.write("data/npc/n.dfn", std::string(kStartFault));
  RunOptions unprivileged;
  unprivileged.user = unprivilegedUser();
  const ProgramResult result = runDfncheck({"--all", "-q", data}, unprivileged);
  // npc is category 1 and misc is 4, so the npc fault comes first. The refused folder follows, and
  // then z.dfn, which is still checked after the walk has failed.
  EXPECT_EQ(result, (ProgramResult{"",
                                   startFaultMessage(npc) +
                                       "\nrecursive_directory_iterator::operator++: Permission "
                                       "denied\n" +
                                       startFaultMessage(late) + "\n",
                                   1}));
}

// The message of the fault checkCategory raises, or "" for none.
std::string firstFault(const std::string& data, int number) {
  CheckContext context;
  try {
    checkCategory(context, data, number, ".dfn");
  } catch (const CheckError& fault) {
    return fault.what();
  }
  return "";
}

TEST_F(FaultyTree, TheFirstGatheredFaultIsTheOneTheCheckRaises) {
  // Covers numbers outside the table (-1 and 24), several faults (0), a single one (1 and 23), a
  // missing folder (3) and a category without faults (5).
  for (const int number : {-1, 0, 1, 3, 5, 23, 24}) {
    CheckContext context;
    std::vector<std::string> gathered;
    // Faults reach the callback instead of being thrown, so the call returns even when the
    // category is faulty.
    checkCategoryAll(context, data_, number, ".dfn",
                     [&](const CheckError& fault) { gathered.emplace_back(fault.what()); });
    // A category without faults gives the empty string on both sides.
    EXPECT_EQ(gathered.empty() ? "" : gathered.front(), firstFault(data_, number)) << number;
    // The sections of the category's files stay filed, as checkCategory files them.
    EXPECT_EQ(context.categoryNumber, number);
  }
  CheckContext context;
  // Keeps copies of the faults, which must still give their message, path, line and code after the
  // callback has returned.
  std::vector<CheckError> gathered;
  checkCategoryAll(context, data_, 0, ".dfn",
                   [&](const CheckError& fault) { gathered.push_back(fault); });
  // Stops the test on a mismatch, since the loop below uses the same index for both lists.
  ASSERT_EQ(gathered.size(), itemFaults().size());
  for (std::size_t i = 0; i < gathered.size(); ++i) {
    EXPECT_EQ(gathered[i].what(), itemFaults()[i]);
  }
  EXPECT_EQ(gathered.back().path(), late_);
  EXPECT_EQ(gathered.back().line(), 0);
  EXPECT_EQ(gathered.back().code(), FaultCode::EndBeforeHeader);
}

}  // namespace
}  // namespace dfn::testing

// What the walk of one category checks, and how its file-system failures read.
//
// Each run checks category 4 ("misc") of a planted data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data_tree.h"

namespace dfn::testing {
namespace {

// Plants small trees and compares the complete result of a dfncheck run on them, mostly through
// checkMisc(), which checks category 4 alone. Most files hold a start fault, so that being checked
// shows up as a fault message and being passed over as success. The tests cover which entries
// count as script files, how links are treated, and the message for each file-system failure.
// Those on permissions use a fixture and run the program as an unprivileged user.
const std::string kMiscProgress = "Checking category: 4\n";
// The blank before the line feed belongs to the message.
const std::string kMiscClean = kMiscProgress + "No syntax errors detected \n";

// Runs one category by number, so the progress line is the numbered one and faults elsewhere in
// the tree would not matter.
ProgramResult checkMisc(const std::string& data, const RunOptions& options = {}) {
  return runDfncheck({data, "4"}, options);
}

RunOptions unprivileged() {
  RunOptions options;
  options.user = unprivilegedUser();
  return options;
}

TEST(CategoryWalk, ReportsACategoryPathThatIsARegularFile) {
  const TempTree tree;
  // Category 0 is left out so that a regular file can take the name of its folder.
  const std::string data = plantDataDirectory(tree, "data", 0);
  const std::string items = tree.write("data/items", "[Dagger]\n{\n}\n");
  // The path exists, so it is not reported as missing; the failure comes only when the walk tries
  // to open it as a directory.
  EXPECT_EQ(
      runDfncheck({data}),
      failed("Checking items...\n",
             "recursive_directory_iterator::recursive_directory_iterator: Not a directory: \"" +
                 items + "\""));
}

TEST(CategoryWalk, FollowsACategoryPathThatIsALink) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree, "data", 4);
  tree.write("elsewhere/misc/bad.dfn", kStartFault);
  tree.symlink("data/misc", "../elsewhere/misc");
  // The fault names the path through the link, not the place the link leads to.
  EXPECT_EQ(checkMisc(data), failed(kMiscProgress, startFaultMessage(data + "/misc/bad.dfn")));

  const TempTree dangling;
  const std::string other = plantDataDirectory(dangling, "data", 4);
  // The existence test follows links, so a link to nowhere reads like a missing folder.
  dangling.symlink("data/misc", "../nowhere");
  EXPECT_EQ(checkMisc(other),
            failed(kMiscProgress, "Data category directory does not exist: " + other + "/misc"));
}

TEST(CategoryWalk, ChecksExactlyTheFilesWhoseExtensionIsDfn) {
  struct NameCase {
    std::string_view name;
    bool checked;
  };
  // The extension starts at the last dot and is compared with case and trailing blanks intact. A
  // name that is only ".dfn" counts as a hidden file without an extension, whereas "..dfn" has
  // one.
  const NameCase cases[] = {
      {"a.dfn", true},
      {"a.b.dfn", true},
      {"a..dfn", true},
      {"..dfn", true},
      {"a.DFN", false},
      {"a.Dfn", false},
      {"a.dfn.bak", false},
      {"dfn", false},
      {".dfn", false},
      {"adfn", false},
      {"a.dfn ", false},
      {"a.dfnx", false},
      {"nested/deeper/a.dfn", true},
  };
  for (const NameCase& c : cases) {
    // A fresh tree for each name keeps the file under test the only one in the category.
    const TempTree tree;
    const std::string data = plantDataDirectory(tree);
    const std::string file = tree.write("data/misc/" + std::string(c.name), kStartFault);
    EXPECT_EQ(checkMisc(data),
              c.checked ? failed(kMiscProgress, startFaultMessage(file)) : succeeded(kMiscClean))
        << c.name;
  }
}

TEST(CategoryWalk, WalksIntoADirectoryNamedLikeAScriptFile) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  // Only regular files are read as scripts, so the extension has no effect on a directory: it is
  // entered like any other.
  tree.makeDirectory("data/misc/y.dfn");
  EXPECT_EQ(checkMisc(data), succeeded(kMiscClean));
  const std::string inner = tree.write("data/misc/y.dfn/inner.dfn", kStartFault);
  EXPECT_EQ(checkMisc(data), failed(kMiscProgress, startFaultMessage(inner)));
}

TEST(CategoryWalk, ChecksALinkToAFileUnderTheLinksPath) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("outside/target.txt", kStartFault);
  // The name that counts is that of the link, while the target decides that it is a regular file;
  // target.txt itself would not qualify.
  const std::string link = tree.symlink("data/misc/x.dfn", "../../outside/target.txt");
  EXPECT_EQ(checkMisc(data), failed(kMiscProgress, startFaultMessage(link)));
}

TEST(CategoryWalk, PassesOverWhatIsNoRegularFile) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("outside/bad.dfn", kStartFault);
  // The target does not exist, which makes this an entry to pass over and not an error.
  tree.symlink("data/misc/gone.dfn", "missing.dfn");
  // Links to directories are not followed inside the walk, unlike a link in place of the category
  // folder. Had this one been followed, the fault in bad.dfn would appear.
  tree.symlink("data/misc/linked", "../../outside");
  tree.symlink("data/misc/linked.dfn", "../../outside");
  tree.write("data/misc/good.dfn", "[Note]\n{\nNAME=ok\n}\n");
  // A FIFO is no regular file: reading it would wait for a writer forever.
  ASSERT_EQ(::mkfifo(tree.path("data/misc/pipe.dfn").c_str(), 0644), 0);
  EXPECT_EQ(checkMisc(data), succeeded(kMiscClean));
}

TEST(CategoryWalk, ReportsAnEntryWhoseTypeCannotBeRead) {
  // The name without the extension fails as well, so the type is queried before the extension can
  // rule an entry out.
  for (const std::string_view name : {"loop.dfn", "loop"}) {
    const TempTree tree;
    const std::string data = plantDataDirectory(tree);
    const std::string loop = tree.symlink("data/misc/" + std::string(name), std::string(name));
    EXPECT_EQ(checkMisc(data),
              failed(kMiscProgress, "status: Too many levels of symbolic links: \"" + loop + "\""));
  }
}

TEST(CategoryWalk, ReportsACategoryDirectoryOrPriorityListWhoseExistenceCannotBeTested) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree, "data", 4);
  // A link to itself makes the existence test fail outright, which is reported differently from a
  // folder that is absent.
  tree.symlink("data/misc", "misc");
  EXPECT_EQ(checkMisc(data), failed(kMiscProgress, "exists: Too many levels of symbolic links: \"" +
                                                       data + "/misc\""));

  const TempTree listTree;
  const std::string other = plantDataDirectory(listTree);
  // The priority list is optional, but a failure to find out whether it exists still ends the
  // check.
  listTree.symlink("data/misc/priority.nfo", "priority.nfo");
  EXPECT_EQ(checkMisc(other),
            failed(kMiscProgress, "exists: Too many levels of symbolic links: \"" + other +
                                      "/misc/priority.nfo\""));
}

TEST(CategoryWalk, AppliesTheLineRulesToEveryFileItMeets) {
  // Exactly the longest line allowed; the second case adds one more x to go over the limit.
  const std::string longLine(2047, 'x');
  struct LineCase {
    std::string_view what;
    std::string content;
    std::string fault;  // after the file's path
  };
  const LineCase cases[] = {
      {"2047 characters, then a fault", longLine + "\n{\n",
       "Section start found before section header at line: 1 in file: "},
      {"2048 characters", "// first\n" + longLine + "x\n[A]\n{\n}\n",
       "Line longer than 2047 characters at line: 1 in file: "},
  };
  for (const LineCase& c : cases) {
    const TempTree tree;
    const std::string data = plantDataDirectory(tree);
    const std::string file = tree.write("data/misc/deep/long.dfn", c.content);
    EXPECT_EQ(checkMisc(data), failed(kMiscProgress, c.fault + file)) << c.what;
  }
}

TEST(CategoryWalk, ReportsAFileThatCannotBeRead) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  // Opens, but its first read fails: nothing is mapped at address 0.
  const std::string link = tree.symlink("data/misc/memory.dfn", "/proc/self/mem");
  EXPECT_EQ(checkMisc(data), failed(kMiscProgress, "Can not read file: " + link));
}

// Permission bits bind only an unprivileged user.
class UnprivilegedWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!unprivilegedRunWorks(tree_)) {
      // Skipping in SetUp also skips the test body, so data_ is not used while it is still empty.
      GTEST_SKIP() << "cannot run dfncheck as an unprivileged user on " << tree_.root();
    }
    data_ = plantDataDirectory(tree_);
  }

  const TempTree tree_;
  std::string data_;
};

TEST_F(UnprivilegedWalk, ReportsASubdirectoryThatCannotBeRead) {
  tree_.write("data/misc/locked/bad.dfn", kStartFault);
  // The folder is still listed by its parent; the failure comes when the walk advances into it, so
  // the message names the increment and no path.
  tree_.chmod("data/misc/locked", 0);
  EXPECT_EQ(checkMisc(data_, unprivileged()),
            failed(kMiscProgress, "recursive_directory_iterator::operator++: Permission denied"));
}

TEST_F(UnprivilegedWalk, ReportsACategoryDirectoryThatCannotBeListed) {
  // Search permission without read permission: looking up names inside works, so the existence
  // tests pass and only opening the folder for listing fails.
  tree_.chmod("data/misc", 0111);
  EXPECT_EQ(checkMisc(data_, unprivileged()),
            failed(kMiscProgress,
                   "recursive_directory_iterator::recursive_directory_iterator: Permission "
                   "denied: \"" +
                       data_ + "/misc\""));
}

TEST_F(UnprivilegedWalk, ReportsACategoryDirectoryThatCannotBeLookedUp) {
  // Without search permission on the parent, not even the existence of misc can be established.
  tree_.chmod("data", 0644);
  EXPECT_EQ(checkMisc(data_, unprivileged()),
            failed(kMiscProgress, "exists: Permission denied: \"" + data_ + "/misc\""));
}

TEST_F(UnprivilegedWalk, ReportsAPriorityListThatCannotBeLookedUp) {
  tree_.write("data/misc/priority.nfo", "late.dfn\n");
  // misc itself can be looked up and listed, but not the names inside it, so the query for the
  // priority list fails before the walk begins.
  tree_.chmod("data/misc", 0644);
  EXPECT_EQ(
      checkMisc(data_, unprivileged()),
      failed(kMiscProgress, "exists: Permission denied: \"" + data_ + "/misc/priority.nfo\""));
}

TEST_F(UnprivilegedWalk, ReadsNoNamesFromAPriorityListThatCannotBeOpened) {
  // Were the list read, the file listed first would be held back.
  const std::string first = plantTwoFaultyFiles(tree_, "data/misc")[0];
  // The list holds bare file names, so the folder part of the path is removed.
  tree_.write("data/misc/priority.nfo", std::filesystem::path(first).filename().string() + "\n");
  // The list can be found but not opened. It then counts as naming nothing, and the check goes on
  // in plain walk order.
  tree_.chmod("data/misc/priority.nfo", 0);
  EXPECT_EQ(checkMisc(data_, unprivileged()), failed(kMiscProgress, startFaultMessage(first)));
}

// Listed, but its folder cannot be searched: the type query fails before
// any opening is tried.
TEST_F(UnprivilegedWalk, ReportsAScriptFileInAFolderThatCannotBeSearched) {
  const std::string hidden = tree_.write("data/misc/sub/hidden.dfn", "[A]\n{\n}\n");
  // Read permission lets the folder be listed, but without search permission its entries cannot be
  // examined.
  tree_.chmod("data/misc/sub", 0644);
  EXPECT_EQ(checkMisc(data_, unprivileged()),
            failed(kMiscProgress, "status: Permission denied: \"" + hidden + "\""));
}

TEST_F(UnprivilegedWalk, ReportsAScriptFileThatCannotBeOpened) {
  const std::string secret = tree_.write("data/misc/sub/secret.dfn", "[A]\n{\n}\n");
  // The folder stays searchable here, so the type query succeeds and the refusal comes from
  // opening the file, with a message of its own.
  tree_.chmod("data/misc/sub/secret.dfn", 0);
  EXPECT_EQ(checkMisc(data_, unprivileged()),
            failed(kMiscProgress, "Can not open file: " + secret));
}

}  // namespace
}  // namespace dfn::testing

// walkDirectory: its order, what it enters, and its failures.
//
// Sibling order is whatever the directory listing gives, so the expected
// order of a tree with siblings comes from the standard library's recursive
// directory iterator, which lists the same directories the same way.
#include "datadir/directory_walk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dfn/error.h"
#include "support/run_program.h"
#include "support/system_path.h"
#include "support/temp_tree.h"

namespace dfn {
namespace {

using testing::TempTree;
using testing::under;
using Visit = std::pair<std::string, std::string>;  // full path, name

std::vector<Visit> walk(const std::string& root) {
  std::vector<Visit> visits;
  walkDirectory(root, [&](const std::string& path, const ListedEntry& entry) {
    visits.emplace_back(path, entry.name);
  });
  return visits;
}

std::vector<Visit> standardWalk(const std::string& root) {
  std::vector<Visit> visits;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testing::fsPath(root))) {
    visits.emplace_back(testing::utf8(entry.path()), testing::utf8(entry.path().filename()));
  }
  return visits;
}

// A tree with siblings everywhere, links of every kind and hidden names.
void plantBusyTree(const TempTree& tree) {
  for (const char* file : {"top/a.dfn", "top/b.txt", "top/.hidden", "top/one/x.dfn",
                           "top/one/y.dfn", "top/one/two/z.dfn", "top/one/two/three/w.dfn",
                           "top/four/v.dfn", "top/four/five/u.dfn", "elsewhere/inside.dfn"}) {
    tree.write(file, "");
  }
  tree.makeDirectory("top/empty");
  tree.makeDirectory("top/one/two/empty");
  if (testing::kUnderWine) {
    return;  // wine makes no symbolic links
  }
  tree.symlink("top/linked", "../elsewhere");
  tree.symlink("top/one/file-link.dfn", "x.dfn");
  tree.symlink("top/four/dangling.dfn", "missing.dfn");
}

TEST(WalkDirectory, YieldsWhatTheListingGivesDepthFirst) {
  const TempTree tree;
  plantBusyTree(tree);
  const std::vector<Visit> visits = walk(tree.path("top"));
  EXPECT_EQ(visits, standardWalk(tree.path("top")));
  EXPECT_EQ(visits.size(), testing::kUnderWine ? 16U : 19U);  // wine makes no links
}

TEST(WalkDirectory, PutsTheEntriesOfADirectoryRightAfterIt) {
  const TempTree tree;
  plantBusyTree(tree);
  const std::vector<Visit> visits = walk(tree.path("top"));
  for (std::size_t i = 0; i < visits.size(); ++i) {
    const std::string prefix = visits[i].first + testing::kSeparator;
    std::size_t end = i + 1;
    while (end < visits.size() && visits[end].first.starts_with(prefix)) {
      ++end;
    }
    for (std::size_t later = end; later < visits.size(); ++later) {
      EXPECT_FALSE(visits[later].first.starts_with(prefix))
          << visits[later].first << " comes apart from " << visits[i].first;
    }
  }
}

TEST(WalkDirectory, NamesEveryEntryByItsLastComponent) {
  const TempTree tree;
  plantBusyTree(tree);
  for (const auto& [path, name] : walk(tree.path("top"))) {
    EXPECT_TRUE(path.starts_with(tree.path("top") + testing::kSeparator)) << path;
    EXPECT_EQ(testing::utf8(testing::fsPath(path).filename()), name);
  }
}

// The listing's word that an entry is a regular file lets the check skip
// the entry's own type query, so it must never be given to a link, which
// the query would follow, nor to anything else.
TEST(WalkDirectory, CallsRegularOnlyWhatIsARegularFileItself) {
  const TempTree tree;
  plantBusyTree(tree);
  walkDirectory(tree.path("top"), [&](const std::string& path, const ListedEntry& entry) {
    if (entry.isRegular) {
      EXPECT_EQ(std::filesystem::symlink_status(testing::fsPath(path)).type(),
                std::filesystem::file_type::regular)
          << path;
    }
  });
}

TEST(WalkDirectory, GoesDownAChainInOrder) {
  const TempTree tree;
  tree.write("root/a/b/c/d.dfn", "");
  const std::string root = tree.path("root");
  EXPECT_EQ(walk(root), (std::vector<Visit>{{under(root, "a"), "a"},
                                            {under(root, "a/b"), "b"},
                                            {under(root, "a/b/c"), "c"},
                                            {under(root, "a/b/c/d.dfn"), "d.dfn"}}));
  // A root typed with its trailing separator gets no second one.
  EXPECT_EQ(walk(root + "/").front(), (Visit{root + "/a", "a"}));
  EXPECT_EQ(walk(root + testing::kSeparator).front(), (Visit{under(root, "a"), "a"}));
}

TEST(WalkDirectory, YieldsALinkToADirectoryWithoutEnteringIt) {
  DFN_SKIP_UNDER_WINE("wine makes no symbolic links");
  const TempTree tree;
  tree.write("target/inside.dfn", "");
  tree.symlink("root/link", "../target");
  const std::string root = tree.path("root");
  EXPECT_EQ(walk(root), (std::vector<Visit>{{under(root, "link"), "link"}}));
}

TEST(WalkDirectory, YieldsNothingForAnEmptyDirectory) {
  const TempTree tree;
  EXPECT_EQ(walk(tree.makeDirectory("empty")), std::vector<Visit>{});
}

TEST(WalkDirectory, ReportsARootThatCannotBeListed) {
  const TempTree tree;
  const std::string file = tree.write("file", "");
  const std::string missing = tree.path("missing");
  const std::pair<std::string, std::string> cases[] = {
      // The C runtime's text for the system's ERROR_DIRECTORY, EINVAL.
      {file, testing::kUnderWine ? "Invalid argument" : "Not a directory"},
      {missing, "No such file or directory"},
  };
  for (const auto& [root, description] : cases) {
    try {
      walk(root);
      ADD_FAILURE() << root << " was walked";
    } catch (const CheckError& error) {
      EXPECT_EQ(std::string(error.what()),
                "recursive_directory_iterator::recursive_directory_iterator: " + description +
                    ": \"" + root + "\"");
    }
  }
}

TEST(WalkDirectory, EndsWhenTheVisitRaises) {
  const TempTree tree;
  tree.write("root/a/b/c.dfn", "");
  int visits = 0;
  EXPECT_THROW(walkDirectory(tree.path("root"),
                             [&](const std::string&, const ListedEntry&) {
                               ++visits;
                               throw std::runtime_error("stop");
                             }),
               std::runtime_error);
  EXPECT_EQ(visits, 1);
}

}  // namespace
}  // namespace dfn

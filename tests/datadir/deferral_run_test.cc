// The files a priority list names are checked last, in the order the walk met them.
//
// The order of the checks is observed, not assumed: a fault shows which file
// came first, and dfndump shows which file filed a section last. Every pair of
// files shares one section header of its own, so the section store tells, for
// each pair, which of the two was checked later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data_tree.h"
#include "support/system_path.h"

namespace dfn::testing {
namespace {

const std::string kMiscProgress = line("Checking category: 4");

std::string fileName(const std::string& path) { return utf8(fsPath(path).filename()); }

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

std::string pairHeader(std::size_t i, std::size_t j) {
  std::string header = "P";
  header.append(std::to_string(std::min(i, j))).append("_").append(std::to_string(std::max(i, j)));
  return header;
}

// Writes the files (relative to the tree), each holding one section for every
// other file, and returns their full paths.
std::vector<std::string> plantPairedFiles(const TempTree& tree,
                                          const std::vector<std::string>& files) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string content = "// shares one section with every other file\n";
    for (std::size_t j = 0; j < files.size(); ++j) {
      if (j != i) {
        content.append("[").append(pairHeader(i, j)).append("]\n{\nNAME=");
        content.append(std::to_string(i)).append("\n}\n");
      }
    }
    paths.push_back(tree.write(files[i], content));
  }
  return paths;
}

// The order in which dfndump's run checked `paths` (planted by plantPairedFiles).
std::vector<std::string> checkOrder(const std::vector<std::string>& paths, std::string_view dump) {
  const std::map<std::string, std::string> filedBy = filePathsByKey(dump);
  std::map<std::string, std::size_t> laterCount;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    for (std::size_t j = i + 1; j < paths.size(); ++j) {
      ++laterCount[filedBy.at(pairHeader(i, j))];
    }
  }
  std::vector<std::string> order = paths;
  std::sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    return laterCount[a] < laterCount[b];
  });
  return order;
}

// The walk order with the listed names moved to the end, keeping their order.
std::vector<std::string> expectedOrder(const std::string& categoryDirectory,
                                       const std::vector<std::string>& listedUpperNames) {
  std::vector<std::string> order = scriptFilesInWalkOrder(categoryDirectory);
  std::stable_partition(order.begin(), order.end(), [&](const std::string& path) {
    return std::find(listedUpperNames.begin(), listedUpperNames.end(), upper(fileName(path))) ==
           listedUpperNames.end();
  });
  return order;
}

TEST(Deferral, ChecksTheListedFileAfterTheOthers) {
  // However the list spells the name, the file listed first is held back and
  // the other file's fault is the one reported.
  for (const std::string_view spelling : {"exact", "upper", "padded"}) {
    const TempTree tree;
    const std::string data = plantDataDirectory(tree);
    const auto [first, second] = plantTwoFaultyFiles(tree, "data/misc/sub");
    const std::string name = fileName(first);
    const std::string line = spelling == "exact"   ? name + "\n"
                             : spelling == "upper" ? upper(name) + "\n"
                                                   : std::string(" \t") + upper(name.substr(0, 1)) +
                                                         name.substr(1) + " \t\r\n";
    tree.write("data/misc/priority.nfo", "unrelated.dfn\n//" + name + "\n" + line);
    EXPECT_EQ(runDfncheck({data, "4"}), failed(kMiscProgress, startFaultMessage(second)))
        << spelling;
  }
}

TEST(Deferral, IgnoresNamesThatNoFileBears) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  const std::string first = plantTwoFaultyFiles(tree, "data/misc")[0];
  const std::string name = fileName(first);
  tree.write("data/misc/priority.nfo",
             "unrelated.dfn\n//" + name + "\nmisc/" + name + "\n" + name + ".bak\nmisc\n");
  EXPECT_EQ(runDfncheck({data, "4"}), failed(kMiscProgress, startFaultMessage(first)));
}

TEST(Deferral, MatchesBytesBeyondTheLettersAToZExactly) {
  // 0xE9 and 0xC9 are a small and a capital letter in Latin-1, yet other bytes;
  // on Windows, whose names are Unicode, the same letters in UTF-8.
  const std::string small = kUnderWine ? "\xc3\xa9" : "\xe9";
  const std::string capital = kUnderWine ? "\xc3\x89" : "\xc9";
  struct SpellingCase {
    std::string_view what;
    std::string_view leadingByte;
    bool deferred;
  };
  const SpellingCase cases[] = {{"same byte", small, true}, {"other byte", capital, false}};
  for (const SpellingCase& c : cases) {
    const TempTree tree;
    const std::string data = plantDataDirectory(tree);
    const auto [first, second] =
        plantTwoFaultyFiles(tree, "data/misc", {small + "one.dfn", small + "two.dfn"});
    const std::string name = fileName(first);
    tree.write("data/misc/priority.nfo",
               std::string(c.leadingByte) + upper(name.substr(small.size())));
    EXPECT_EQ(runDfncheck({data, "4"}),
              failed(kMiscProgress, startFaultMessage(c.deferred ? second : first)))
        << c.what;
  }
}

TEST(Deferral, HoldsBackListedFilesAtEveryDepth) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  const std::vector<std::string> paths =
      plantPairedFiles(tree, {"data/misc/Foo.dfn", "data/misc/r1.dfn", "data/misc/x/r2.dfn",
                              "data/misc/x/y/foo.dfn", "data/misc/x/y/r3.dfn"});
  tree.write("data/misc/x/y/notes.txt", "{\n");
  tree.write("data/misc/priority.nfo", "FOO.DFN\n");
  const ProgramResult dump = runDfndump({data, "4"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(checkOrder(paths, dump.out), expectedOrder(under(data, "misc"), {"FOO.DFN"}));
}

TEST(Deferral, FollowsTheWalkNotTheOrderOfTheList) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  const std::vector<std::string> paths = plantPairedFiles(
      tree, {"data/misc/a.dfn", "data/misc/b.dfn", "data/misc/c.dfn", "data/misc/d/e.dfn"});
  std::vector<std::string> listed;
  for (const std::string& path : scriptFilesInWalkOrder(under(data, "misc"))) {
    if (path.ends_with(kSeparator + std::string("a.dfn")) ||
        path.ends_with(kSeparator + std::string("e.dfn"))) {
      listed.push_back(upper(fileName(path)));
    }
  }
  const std::vector<std::string> expected = expectedOrder(under(data, "misc"), listed);
  // Listed against the walk's order, then along it: the checks stay the same.
  tree.write("data/misc/priority.nfo", listed[1] + "\n" + listed[0] + "\n");
  const ProgramResult against = runDfndump({data, "4"});
  ASSERT_EQ(against.status, 0) << against.err;
  EXPECT_EQ(checkOrder(paths, against.out), expected);
  tree.write("data/misc/priority.nfo", listed[0] + "\n" + listed[1] + "\n");
  EXPECT_EQ(checkOrder(paths, runDfndump({data, "4"}).out), expected);
}

TEST(Deferral, KeepsEachCategorysSectionsToItself) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/a.dfn", "[Same]\n{\n}\n[OnlyItems]\n{\n}\n");
  tree.write("data/npc/b.dfn", "// npc\n[Same]\n{\n}\n");
  const std::string head = "{\"category\":";
  const std::string items = jsonText(under(data, "items/a.dfn"));
  const std::string npc = jsonText(under(data, "npc/b.dfn"));
  EXPECT_EQ(runDfndump({data}),
            succeeded(head + "0,\"key\":\"ONLYITEMS\",\"header\":\"OnlyItems\",\"filePath\":\"" +
                      items + "\",\"lineNumber\":4,\"entries\":[]}\n" + head +
                      "0,\"key\":\"SAME\",\"header\":\"Same\",\"filePath\":\"" + items +
                      "\",\"lineNumber\":1,\"entries\":[]}\n" + head +
                      "1,\"key\":\"SAME\",\"header\":\"Same\",\"filePath\":\"" + npc +
                      "\",\"lineNumber\":2,\"entries\":[]}\n"));
}

}  // namespace
}  // namespace dfn::testing

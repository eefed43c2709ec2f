// Directory chains deeper than the path limit, and runs with few descriptors.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <string>

#include "faults/fault_fixtures.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

// Standard input, output and error, and one more: the walk holds one open
// directory at a time and closes it before it checks the files it listed.
// The sanitizers' runtime opens files of its own while it checks a call.
constexpr rlim_t kFewDescriptors = kAddressSanitizer ? 8 : 4;

RunOptions withFewDescriptors() {
  keepDescriptorsFromPrograms();
  RunOptions options;
  options.limits.emplace_back(RLIMIT_NOFILE, kFewDescriptors);
  // UndefinedBehaviorSanitizer opens a pipe for each type check it cannot
  // answer from its cache, and takes a type it cannot check for a wrong one:
  // threads that each hold a file leave it none. The release and the
  // thread-sanitizer builds run these with several threads.
  if (kAddressSanitizer) {
    options.environment.emplace_back("DFN_JOBS", "1");
  }
  return options;
}

TEST(DeepTrees, AChainPastThePathLimitEndsAtTheFirstPathTooLongToQuery) {
  const TempTree tree;
  const std::string items = tree.makeDirectory("data/items");
  makeDirectoryChain(items, "d", 3000);  // 6000 bytes of path below items
  std::string tooLong = items;
  while (tooLong.size() < PATH_MAX) {
    tooLong += "/d";
  }
  const ProgramResult expected{"Checking category: 0\n",
                               "status: File name too long: \"" + tooLong + "\"\n", 1};
  EXPECT_EQ(runProgram(dfncheckPath(), {tree.path("data"), "0"}), expected);
  EXPECT_EQ(runProgram(dfncheckPath(), {tree.path("data"), "0"}, withFewDescriptors()), expected);
}

TEST(DeepTrees, PathsTooLongToQueryEndTheRunAtOnce) {
  const TempTree tree;
  const std::string items = tree.makeDirectory("data/items");
  const std::string deepest = makeDirectoryChain(items, "d", 2100);
  // The deepest folder whose "items" subfolder lies past the path limit.
  std::string data = items;
  while (data.size() + std::string_view("/items").size() < PATH_MAX) {
    data += "/d";
  }
  EXPECT_EQ(runProgram(dfncheckPath(), {data, "0"}),
            (ProgramResult{"Checking category: 0\n",
                           "exists: File name too long: \"" + data + "/items\"\n", 1}));
  const std::string longName = tree.path(std::string(300, 'n') + ".dfn");
  for (const std::string& path : {deepest + "/x.dfn", longName}) {
    EXPECT_EQ(runProgram(dfncheckPath(), {path}),
              (ProgramResult{"", "exists: File name too long: \"" + path + "\"\n", 1}));
  }
}

TEST(DeepTrees, AChainWithinThePathLimitIsWalkedToItsEndWithFewDescriptors) {
  const TempTree tree;
  const std::string items = tree.makeDirectory("data/items");
  const std::string deepest = makeDirectoryChain(items, "d", 1500);
  tree.write(deepest.substr(tree.root().size() + 1) + "/bad.dfn", "[A]\n}\n");
  const ProgramResult expected{
      "Checking category: 0\n",
      "Section end found before section header at line: 1 in file: " + deepest + "/bad.dfn\n", 1};
  EXPECT_EQ(runProgram(dfncheckPath(), {tree.path("data"), "0"}, withFewDescriptors()), expected);
}

TEST(DeepTrees, ANormalTreePassesWithFewDescriptors) {
  const TempTree tree;
  const std::string data = writeCleanDataDirectory(tree, "data");
  EXPECT_EQ(runProgram(dfncheckPath(), {data}, withFewDescriptors()),
            (ProgramResult{allProgressLines() + "No syntax errors detected \n", "", 0}));
  EXPECT_EQ(
      runProgram(dfncheckPath(), {data + "/items/weapons/swords/sword.dfn"}, withFewDescriptors()),
      (ProgramResult{"No syntax errors detected in " + data + "/items/weapons/swords/sword.dfn\n",
                     "", 0}));
  const ProgramResult dump = runProgram(dfndumpPath(), {data}, withFewDescriptors());
  EXPECT_EQ(dump.err, "");
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump, runProgram(dfndumpPath(), {data}));
}

// The next category's priority list may be read while a file of the one
// before is still held open, with no descriptor to spare: it is read again
// once that file is checked, so the listed file is still filed last.
TEST(DeepTrees, APriorityListIsHonouredWithFewDescriptors) {
  const TempTree tree;
  const std::string data = writeCleanDataDirectory(tree, "data");
  tree.write("data/npc/priority.nfo", "listed.dfn\n");
  tree.write("data/npc/listed.dfn", "[SAME]\n{\nNAME=listed\n}\n");
  for (int file = 0; file < 5; ++file) {
    tree.write("data/npc/other" + std::to_string(file) + ".dfn", "[SAME]\n{\nNAME=other\n}\n");
  }
  const ProgramResult dump = runProgram(dfndumpPath(), {data}, withFewDescriptors());
  EXPECT_EQ(dump.err, "");
  EXPECT_EQ(dump.status, 0);
  // The temporary tree's path needs no escape in JSON.
  EXPECT_NE(
      dump.out.find(R"("key":"SAME","header":"SAME","filePath":")" + data + "/npc/listed.dfn\""),
      std::string::npos)
      << dump.out;
  EXPECT_EQ(dump, runProgram(dfndumpPath(), {data}));
}

}  // namespace
}  // namespace dfn::testing

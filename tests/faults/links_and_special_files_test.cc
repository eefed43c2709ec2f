// Symbolic-link loops, links that point back up, FIFOs, devices and pipes,
// end to end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "faults/fault_fixtures.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

constexpr std::string_view kLoopError = "Too many levels of symbolic links";

std::string fileSystemLine(std::string_view operation, std::string_view path) {
  return std::string(operation) + ": " + std::string(kLoopError) + ": \"" + std::string(path) +
         "\"\n";
}

// A hang guard: a run that blocks (say on opening a FIFO with no writer)
// ends with status 124 instead of stalling the suite.
ProgramResult runGuarded(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> guarded{"60", program};
  guarded.insert(guarded.end(), arguments.begin(), arguments.end());
  return runProgram("/usr/bin/timeout", guarded);
}

struct LoopCase {
  const char* name;
  std::function<void(const TempTree&)> build;
  std::vector<std::string> arguments;  // relative to the tree's root
  std::string out;
  std::string err;  // "@" stands for the tree's root
};

std::string expand(std::string text, const std::string& root) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, root);
    at += root.size();
  }
  return text;
}

TEST(SymbolicLinkLoops, EndTheRunWithTheFileSystemError) {
  const std::vector<LoopCase> cases = {
      {"a link to itself on the command line",
       [](const TempTree& tree) { tree.symlink("loop", "loop"); },
       {"loop"},
       "",
       fileSystemLine("exists", "@/loop")},
      {"a two-link loop on the command line, with a category",
       [](const TempTree& tree) {
         tree.symlink("a", "b");
         tree.symlink("b", "a");
       },
       {"a", "0"},
       "",
       fileSystemLine("exists", "@/a")},
      {"x.dfn -> y.dfn -> x.dfn, with only x.dfn inside the category",
       [](const TempTree& tree) {
         tree.write("data/items/clean.dfn", "[A]\n{\n}\n");
         tree.symlink("data/items/x.dfn", "../y.dfn");
         tree.symlink("data/y.dfn", "items/x.dfn");
       },
       {"data", "0"},
       "Checking category: 0\n",
       fileSystemLine("status", "@/data/items/x.dfn")},
      {"a loop whose name is no script file's is queried all the same",
       [](const TempTree& tree) { tree.symlink("data/items/deeper/loop", "loop"); },
       {"data", "0"},
       "Checking category: 0\n",
       fileSystemLine("status", "@/data/items/deeper/loop")},
      {"the priority list is a loop",
       [](const TempTree& tree) { tree.symlink("data/items/priority.nfo", "priority.nfo"); },
       {"data", "0"},
       "Checking category: 0\n",
       fileSystemLine("exists", "@/data/items/priority.nfo")},
      {"the category folder itself is a loop",
       [](const TempTree& tree) { tree.symlink("data/items", "items"); },
       {"data"},
       "Checking items...\n",
       fileSystemLine("exists", "@/data/items")},
  };
  for (const LoopCase& loop : cases) {
    SCOPED_TRACE(loop.name);
    const TempTree tree;
    loop.build(tree);
    std::vector<std::string> arguments = loop.arguments;
    arguments[0] = tree.path(arguments[0]);
    const ProgramResult expected{loop.out, expand(loop.err, tree.root()), 1};
    EXPECT_EQ(runProgram(dfncheckPath(), arguments), expected);
    EXPECT_EQ(runProgram(dfndumpPath(), arguments), (ProgramResult{"", expected.err, 1}));
  }
}

TEST(SymbolicLinkLoops, ALinkToAnEnclosingFolderIsNotEntered) {
  const TempTree tree;
  tree.write("data/items/a.dfn", "[A]\n{\n}\n");
  tree.symlink("data/items/up", "..");
  tree.symlink("data/items/self", ".");
  tree.symlink("data/items/sub/back.dfn", "../..");
  // Checked only if a link were followed into the data directory.
  tree.write("data/bad.dfn", "{\n");
  const ProgramResult expected{"Checking category: 0\nNo syntax errors detected \n", "", 0};
  EXPECT_EQ(runGuarded(dfncheckPath(), {tree.path("data"), "0"}), expected);
}

TEST(SpecialFiles, AreNotRegularFilesAndArePassedOverUnopened) {
  const TempTree tree;
  tree.write("data/items/a.dfn", "[A]\n{\n}\n");
  makeFifo(tree.path("data/items/fifo.dfn"));        // opening it would block
  makeFifo(tree.path("data/items/priority.nfo"));    // and so would this
  tree.symlink("data/items/zero.dfn", "/dev/zero");  // reading it would give one endless line
  tree.symlink("data/items/null.dfn", "/dev/null");
  tree.symlink("data/items/sub/tty.dfn", "/dev/tty");
  const ProgramResult expected{"Checking category: 0\nNo syntax errors detected \n", "", 0};
  EXPECT_EQ(runGuarded(dfncheckPath(), {tree.path("data"), "0"}), expected);
  EXPECT_EQ(runGuarded(dfndumpPath(), {tree.path("data"), "0"}).status, 0);
}

TEST(SpecialFiles, AScriptGivenAsAPipeIsReadLikeAFile) {
  const TempTree tree;
  // Well over one pipe's capacity, so that it arrives in many reads and lines
  // straddle them; the fault on its last line shows every line was counted.
  std::string lines = "[A]\n{\nNAME=a\n}\n";
  for (int i = 0; i < 100000; ++i) {
    lines += "// a comment line to fill the pipe\n";
  }
  const std::string clean = tree.write("clean.dfn", lines);
  const std::string faulty = tree.write("faulty.dfn", lines + "{\n");
  // The script is a pipe at descriptor 3 that cat writes into.
  const std::string script = R"(exec 3< <(cat "$1"); exec "$0" /dev/fd/3)";
  EXPECT_EQ(runInBash(script, dfncheckPath(), {clean}),
            (ProgramResult{"No syntax errors detected in /dev/fd/3\n", "", 0}));
  EXPECT_EQ(runInBash(script, dfncheckPath(), {faulty}),
            (ProgramResult{"",
                           "Section start found before section header at line: 100004 in file: "
                           "/dev/fd/3\n",
                           1}));
}

}  // namespace
}  // namespace dfn::testing

// The hooks of .pre-commit-hooks.yaml: their entries, and what each writes
// when run as pre-commit runs it (the entry's words, then `args`, then the
// file names when it passes them).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/system_path.h"
#include "support/temp_tree.h"

namespace dfn {
namespace {

using testing::ProgramResult;
using testing::RunOptions;
using testing::TempTree;

struct Hook {
  std::string entry;
  std::vector<std::string> args;
};

// The words of a flow list such as "[data, --x]".
std::vector<std::string> flowList(const std::string& text) {
  std::vector<std::string> words;
  std::string inner = text.substr(1, text.rfind(']') - 1);
  std::istringstream items(inner);
  for (std::string item; std::getline(items, item, ',');) {
    const std::size_t begin = item.find_first_not_of(' ');
    const std::size_t end = item.find_last_not_of(' ');
    words.push_back(item.substr(begin, end - begin + 1));
  }
  return words;
}

// The hooks by id, with the two keys that make their command line. The file
// is a list of flat mappings, one key a line.
std::map<std::string, Hook> hooks() {
  std::ifstream file(std::string(DFN_SOURCE_DIR) + "/.pre-commit-hooks.yaml");
  std::map<std::string, Hook> found;
  Hook* current = nullptr;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("- id: ")) {
      current = &found[line.substr(6)];
    } else if (current != nullptr && line.starts_with("  entry: ")) {
      current->entry = line.substr(9);
    } else if (current != nullptr && line.starts_with("  args: ")) {
      current->args = flowList(line.substr(8));
    }
  }
  return found;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> split;
  for (std::string word; in >> word;) {
    split.push_back(word);
  }
  return split;
}

// Runs `hook` in `directory` as pre-commit would, with `files` passed.
ProgramResult runHook(const Hook& hook, const std::string& directory,
                      const std::vector<std::string>& files = {}) {
  std::vector<std::string> arguments = words(hook.entry);
  EXPECT_EQ(arguments.front(), "dfncheck");
  arguments.erase(arguments.begin());
  arguments.insert(arguments.end(), hook.args.begin(), hook.args.end());
  arguments.insert(arguments.end(), files.begin(), files.end());
  RunOptions here;
  here.workingDirectory = directory;
  return testing::withLinuxLineEnds(testing::runProgram(testing::dfncheckPath(), arguments, here));
}

TEST(PreCommitHooks, CarryTheirOptionsInTheEntry) {
  const std::map<std::string, Hook> defined = hooks();
  ASSERT_EQ(defined.size(), 3U);
  EXPECT_EQ(defined.at("dfncheck-files").entry, "dfncheck -q --all --format=gnu --");
  EXPECT_EQ(defined.at("dfncheck").entry, "dfncheck -q --all --format=gnu");
  EXPECT_EQ(defined.at("dfncheck").args, std::vector<std::string>{"data"});
  EXPECT_EQ(defined.at("dfncheck-strict").entry, "dfncheck -q --all --format=gnu --strict");
  EXPECT_EQ(defined.at("dfncheck-strict").args, std::vector<std::string>{"data"});
}

TEST(PreCommitHooks, WriteEveryFaultAsGnuLinesAndNothingElse) {
  const TempTree tree;
  for (const char* folder :
       {"items",  "npc",     "create",    "regions", "misc",     "skills", "location",  "menus",
        "spells", "newbie",  "titles",    "advance", "house",    "colors", "spawn",     "html",
        "race",   "weather", "harditems", "command", "msgboard", "carve",  "creatures", "maps"}) {
    tree.makeDirectory(std::string("data/") + folder);
  }
  tree.write("data/items/ok.dfn", "[A]\n{\nURL=http://a\n}\n");
  tree.write("data/spells/bad.dfn", "[A]\n{\n[B]\n");
  const std::map<std::string, Hook> defined = hooks();
  // The faults of data/spells/bad.dfn, as `path` names it.
  const auto faultsOf = [](const std::string& path) {
    return path +
           ":3:1: error: Section header found while in section or after sectionheader "
           "'A' at line 2 in file: " +
           path + "\n" + path + ":2:1: error: End of file before closing section found: " + path +
           "\n";
  };
  EXPECT_EQ(runHook(defined.at("dfncheck-files"), tree.root(),
                    {"data/items/ok.dfn", "data/spells/bad.dfn"}),
            (ProgramResult{"", faultsOf("data/spells/bad.dfn"), 1}));
  // The directory modes join the paths they find with the system's separator.
  const std::string faults = faultsOf(testing::systemPath("data/spells/bad.dfn"));
  EXPECT_EQ(runHook(defined.at("dfncheck-files"), tree.root(), {"data/items/ok.dfn"}),
            (ProgramResult{"", "", 0}));
  EXPECT_EQ(runHook(defined.at("dfncheck"), tree.root()), (ProgramResult{"", faults, 1}));
  // A user's own args replace [data] and keep the options.
  Hook ownArgs = defined.at("dfncheck");
  ownArgs.args = {"data", "items"};
  EXPECT_EQ(runHook(ownArgs, tree.root()), (ProgramResult{"", "", 0}));
  EXPECT_EQ(runHook(defined.at("dfncheck-strict"), tree.root()),
            (ProgramResult{"",
                           testing::systemPath("data/items/ok.dfn") +
                               ":3:1: warning: Value cut at \"//\", which starts a "
                               "comment even inside a value: loaded as 'http:'\n" +
                               faults,
                           1}));
}

}  // namespace
}  // namespace dfn

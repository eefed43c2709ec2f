// dfndump --all: every fault, as dfncheck --all reports them, and the
// records that the reading loads, a line that faults counting as empty; the
// whole output, error output and exit status of the built programs.
#include <gtest/gtest.h>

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

// `path` in a JSON string: a Windows separator escaped.
std::string inJson(const std::string& path) {
  std::string escaped;
  for (const char c : path) {
    if (c == '\\') {
      escaped += '\\';
    }
    escaped += c;
  }
  return escaped;
}

std::string section(int category, const std::string& key, const std::string& path, int line,
                    const std::string& entries = "") {
  return R"({"category":)" + std::to_string(category) + R"(,"key":")" + key + R"(","header":")" +
         key + R"(","filePath":")" + inJson(path) + R"(","lineNumber":)" + std::to_string(line) +
         R"(,"entries":[)" + entries + "]}\n";
}

// A: a header inside it (line 3), which counts as empty, so the "{" of
// line 4 drops A's first entry with it; B: clean; C: never closed.
constexpr const char* kFaulty = "[A]\n{\nNAME=a\n[X]\n{\nNAME=b\n}\n[B]\n{\n}\n[C]\n{\n";
constexpr const char* kHeaderFault =
    "Section header found while in section or after sectionheader 'A' at line 3 in file: ";
const std::string kNameB =
    R"({"lineNumber":5,"rawLine":"NAME=b","key":"NAME","upperKey":"NAME","value":"b",)"
    R"("tagId":115,"tagText":"NAME","convertedText":"b","convertedNumber":0})";

class DumpAll : public ::testing::Test {
 protected:
  DumpAll() {
    here_.workingDirectory = tree_.root();
    tree_.write("faulty.dfn", kFaulty);
    tree_.write("ok.dfn", "[D]\n{\n}\n");
    tree_.write("data/items/faulty.dfn", kFaulty);
    tree_.write("data/npc/ok.dfn", "[D]\n{\n}\n");
    tree_.makeDirectory("data/create");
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

TEST_F(DumpAll, WritesWhatTheReadingLoadsOfAFaultyFile) {
  const std::string faults = std::string(kHeaderFault) + "faulty.dfn\n" +
                             "End of file before closing section found: faulty.dfn\n" +
                             "Does not exist: gone.dfn\n";
  EXPECT_EQ(dump({"--all", "faulty.dfn", "gone.dfn", "ok.dfn"}),
            (ProgramResult{section(-1, "A", "faulty.dfn", 4, kNameB) +
                               section(-1, "B", "faulty.dfn", 8) + section(-1, "D", "ok.dfn", 1),
                           faults, 1}));
  // The faults, their order and the status are dfncheck --all's.
  const ProgramResult checked = check({"--all", "faulty.dfn", "gone.dfn", "ok.dfn"});
  EXPECT_EQ(checked, (ProgramResult{"No syntax errors detected in ok.dfn\n", faults, 1}));
  // Without --all the first fault ends the run before the file's records.
  EXPECT_EQ(dump({"faulty.dfn", "ok.dfn"}),
            (ProgramResult{"", std::string(kHeaderFault) + "faulty.dfn\n", 1}));
  // A clean run writes what it wrote without --all.
  EXPECT_EQ(dump({"--all", "ok.dfn"}), dump({"ok.dfn"}));
}

TEST_F(DumpAll, WritesEveryCategoryOfADataDirectory) {
  const std::string faulty = testing::systemPath("data/items/faulty.dfn");
  std::string faults = std::string(kHeaderFault) + faulty + "\n" +
                       "End of file before closing section found: " + faulty + "\n";
  EXPECT_EQ(
      dump({"--all", "data", "items"}),
      (ProgramResult{section(0, "A", faulty, 4, kNameB) + section(0, "B", faulty, 8), faults, 1}));
  // Every category, the missing ones reported as dfncheck --all reports them.
  const std::vector<std::string> missing = {
      "regions", "misc",      "skills",  "location", "menus", "spells",    "newbie",
      "titles",  "advance",   "house",   "colors",   "spawn", "html",      "race",
      "weather", "harditems", "command", "msgboard", "carve", "creatures", "maps"};
  for (const std::string& folder : missing) {
    faults +=
        "Data category directory does not exist: " + testing::systemPath("data/" + folder) + "\n";
  }
  const ProgramResult all = dump({"--all", "data"});
  EXPECT_EQ(all, (ProgramResult{section(0, "A", faulty, 4, kNameB) + section(0, "B", faulty, 8) +
                                    section(1, "D", testing::systemPath("data/npc/ok.dfn"), 1),
                                faults, 1}));
  EXPECT_EQ(check({"--all", "-q", "data"}), (ProgramResult{"", faults, 1}));
}

TEST_F(DumpAll, GoesWithTheFormatsAndTheWarnings) {
  const ProgramResult json = dump({"--all", "--format=json", "faulty.dfn"});
  EXPECT_EQ(json.out,
            section(-1, "A", "faulty.dfn", 4, kNameB) + section(-1, "B", "faulty.dfn", 8));
  EXPECT_EQ(json.err,
            R"({"path":"faulty.dfn","line":4,"column":1,"code":"header-in-section","message":")" +
                std::string(kHeaderFault) + "faulty.dfn\"}\n" +
                R"({"path":"faulty.dfn","line":12,"column":1,"code":"end-of-input-in-section",)"
                R"("message":"End of file before closing section found: faulty.dfn"})"
                "\n");
  EXPECT_EQ(json.status, 1);
  const ProgramResult warned = dump({"--all", "--warnings=section-dropped", "faulty.dfn"});
  EXPECT_EQ(warned.out, json.out);
  EXPECT_EQ(warned.err,
            std::string(kHeaderFault) + "faulty.dfn\n" +
                "Warning: Section 'A' opened at line 1 dropped with its entries by a "
                "second \"{\" (end it with \"}\" first) at line 4 in file: faulty.dfn\n" +
                "End of file before closing section found: faulty.dfn\n");
}

}  // namespace
}  // namespace dfn

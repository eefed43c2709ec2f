// "-" as a path: standard input read as one script file, named by
// --stdin-name in messages and records; the whole output, error output and
// exit status of the built programs.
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

// The content standard input gets in every test: a "{" before any header
// (line 0), then a clean section.
constexpr const char* kPiped = "{\n[A]\n{\nNAME=a\n}\n";

class StandardInput : public ::testing::Test {
 protected:
  StandardInput() {
    here_.workingDirectory = tree_.root();
    here_.stdinPath = tree_.write("piped.txt", kPiped);
    tree_.write("ok.dfn", "[B]\n{\n}\n");
    // A file named "-" lies in a folder of its own: where the programs run,
    // "-" names nothing but standard input.
    tree_.write("dash/-", "[Dash]\n{\n}\n");
  }

  // The same run in the folder that holds a file named "-".
  RunOptions inDashFolder() const {
    RunOptions there = here_;
    there.workingDirectory = tree_.path("dash");
    return there;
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

std::string startFault(const std::string& path) {
  return "Section start found before section header at line: 0 in file: " + path + "\n";
}

TEST_F(StandardInput, IsReadAsOneScriptFileNamedDash) {
  EXPECT_EQ(check({"-"}), (ProgramResult{"", startFault("-"), 1}));
  EXPECT_EQ(check({"--all", "ok.dfn", "-", "ok.dfn"}),
            (ProgramResult{"No syntax errors detected in ok.dfn\n"
                           "No syntax errors detected in ok.dfn\n",
                           startFault("-"), 1}));
  EXPECT_EQ(check({"--format=gnu", "-"}),
            (ProgramResult{"", "-:1:1: error: " + startFault("-"), 1}));
  // A file named "-" is reached by a path that is not "-" alone; "-" stays
  // standard input there too.
  const auto checkThere = [&](const std::vector<std::string>& arguments) {
    return testing::withLinuxLineEnds(
        testing::runProgram(testing::dfncheckPath(), arguments, inDashFolder()));
  };
  EXPECT_EQ(checkThere({"./-"}), (ProgramResult{"No syntax errors detected in ./-\n", "", 0}));
  EXPECT_EQ(checkThere({"--", "./-"}), checkThere({"./-"}));
  EXPECT_EQ(checkThere({"-"}), (ProgramResult{"", startFault("-"), 1}));
}

TEST_F(StandardInput, TakesItsNameFromStdinName) {
  const std::string name = "data/items/unsaved.dfn";
  const ProgramResult named{"", startFault(name), 1};
  EXPECT_EQ(check({"--stdin-name=" + name, "-"}), named);
  EXPECT_EQ(check({"--stdin-name", name, "-"}), named);
  // The last given counts; with no "-" among the paths it names nothing.
  EXPECT_EQ(check({"--stdin-name=a.dfn", "--stdin-name=" + name, "-"}), named);
  EXPECT_EQ(check({"--stdin-name=" + name, "ok.dfn"}),
            (ProgramResult{"No syntax errors detected in ok.dfn\n", "", 0}));
  EXPECT_EQ(check({"--format=json", "--stdin-name=" + name, "-"}),
            (ProgramResult{R"({"path":"data/items/unsaved.dfn","line":1,"column":1,)"
                           R"("code":"start-before-header","message":"Section start found before )"
                           R"(section header at line: 0 in file: data/items/unsaved.dfn"})"
                           "\n",
                           "", 1}));
  EXPECT_EQ(check({"--stdin-name"}),
            (ProgramResult{"", "Option needs a value: --stdin-name (see dfncheck --help)\n", 1}));
}

TEST_F(StandardInput, IsCountedAndWarnedAboutAsAFile) {
  here_.stdinPath = tree_.write("warned.txt", "[A]\n{\nURL=http://a\n}\n");
  EXPECT_EQ(check({"-W", "--stdin-name=page.dfn", "-"}),
            (ProgramResult{"No syntax errors detected in page.dfn\n",
                           "Warning: Value cut at \"//\", which starts a comment even inside a "
                           "value: loaded as 'http:' at line 2 in file: page.dfn\n"
                           "Checked 1 script file, 1 section: 0 faults, 1 warning\n",
                           0}));
}

TEST_F(StandardInput, IsDumpedUnderItsName) {
  const std::string records =
      R"({"category":-1,"key":"A","header":"A","filePath":"unsaved.dfn","lineNumber":2,)"
      R"("entries":[{"lineNumber":3,"rawLine":"NAME=a","key":"NAME","upperKey":"NAME",)"
      R"("value":"a","tagId":115,"tagText":"NAME","convertedText":"a","convertedNumber":0}]})"
      "\n";
  EXPECT_EQ(dump({"--all", "--stdin-name=unsaved.dfn", "-"}),
            (ProgramResult{records, startFault("unsaved.dfn"), 1}));
  EXPECT_EQ(dump({"--stdin-name=unsaved.dfn", "-"}),
            (ProgramResult{"", startFault("unsaved.dfn"), 1}));
  EXPECT_EQ(testing::withLinuxLineEnds(
                testing::runProgram(testing::dfndumpPath(), {"./-"}, inDashFolder()), true)
                .out,
            R"({"category":-1,"key":"DASH","header":"Dash","filePath":"./-","lineNumber":1,)"
            R"("entries":[]})"
            "\n");
}

TEST_F(StandardInput, ThatCannotBeReadIsAFaultOfItsName) {
  DFN_SKIP_UNDER_WINE("a folder cannot be standard input there");
  here_.stdinPath = tree_.makeDirectory("folder");  // opens, but every read fails
  EXPECT_EQ(check({"--stdin-name=a.dfn", "-"}),
            (ProgramResult{"", "Can not read file: a.dfn\n", 1}));
  EXPECT_EQ(check({"--all", "-", "ok.dfn"}),
            (ProgramResult{"No syntax errors detected in ok.dfn\n", "Can not read file: -\n", 1}));
}

}  // namespace
}  // namespace dfn

// The options of dfncheck and dfndump and the three formats of their fault
// lines: the whole output, error output and exit status of the built programs.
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

ProgramResult dfncheck(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
  return testing::withLinuxLineEnds(
      testing::runProgram(testing::dfncheckPath(), arguments, options));
}

ProgramResult dfndump(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
  return testing::withLinuxLineEnds(testing::runProgram(testing::dfndumpPath(), arguments, options),
                                    true);
}

// Despite the name, this is also the expected result for a fault in a script file: nothing on
// standard output, one line on standard error, status 1.
ProgramResult usageFault(const std::string& message) { return {"", message + "\n", 1}; }

// Runs in a tree of small script files, so that paths stay short.
class CommandLine : public ::testing::Test {
 protected:
  // Runs anew for each test, since GoogleTest builds a fixture per test; a file that one test adds
  // goes into its own tree_.
  CommandLine() {
    tree_.write("ok.dfn", "[A]\n{\nNAME=a\n}\n");
    // A "{" before any header (line 0), a header inside a section (line 4)
    // and the end of input inside the section opened at line 2.
    tree_.write("bad.dfn", "{\n[A]\n{\nNAME=x\n[B]\n");
    // A name that starts with a dash can be mistaken for an option, which the tests of "--" need.
    tree_.write("-dash.dfn", "[A]\n{\n}\n");
    tree_.makeDirectory("folder");
    here_.workingDirectory = tree_.root();
  }

  ProgramResult check(const std::vector<std::string>& arguments) const {
    return dfncheck(arguments, here_);
  }
  ProgramResult dump(const std::vector<std::string>& arguments) const {
    return dfndump(arguments, here_);
  }

  TempTree tree_;
  RunOptions here_;
};

constexpr const char* kStartFault =
    "Section start found before section header at line: 0 in file: bad.dfn";
constexpr const char* kHeaderFault =
    "Section header found while in section or after sectionheader 'A' at line 4 in file: bad.dfn";
constexpr const char* kEndFault = "End of file before closing section found: bad.dfn";

TEST_F(CommandLine, HelpAndVersionGoToStandardOutput) {
  const ProgramResult help = check({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: dfncheck [OPTION]... FILE...\n")) << help.out;
  for (const char* option : {"--all", "--quiet", "--format=FORMAT", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(check({"-h"}), help);
  // The first of the options decides; paths after them are not looked at.
  EXPECT_EQ(check({"-h", "--version", "no/such.dfn"}), help);

  const ProgramResult dumpHelp = dump({"--help"});
  EXPECT_TRUE(dumpHelp.out.starts_with("Usage: dfndump [OPTION]... FILE...\n")) << dumpHelp.out;
  EXPECT_EQ(dumpHelp.out.find("--quiet"), std::string::npos);
  // The plain rule of a file alone is said before the options.
  for (const ProgramResult& shown : {help, dumpHelp}) {
    const std::string firstScreen = shown.out.substr(0, shown.out.find("\n\n"));
    EXPECT_NE(firstScreen.find("the plain rule"), std::string::npos) << firstScreen;
    EXPECT_NE(firstScreen.find("--category"), std::string::npos) << firstScreen;
  }
  EXPECT_EQ(dump({"-h"}), dumpHelp);

  const ProgramResult version{"dfncheck " DFN_VERSION "\n", "", 0};
  EXPECT_EQ(check({"--version"}), version);
  EXPECT_EQ(check({"-V", "--help"}), version);
  EXPECT_EQ(check({"--format=json", "-V"}), version);
  EXPECT_EQ(dump({"-V"}), (ProgramResult{"dfndump " DFN_VERSION "\n", "", 0}));
}

TEST_F(CommandLine, OptionsThatAreNotKnownAreUsageFaults) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } table[] = {
      {{"--bogus", "ok.dfn"}, "Unknown option: --bogus (see dfncheck --help)"},
      {{"-x"}, "Unknown option: -x (see dfncheck --help)"},
      {{"-qa", "ok.dfn"}, "Unknown option: -qa (see dfncheck --help)"},
      {{"--help=yes"}, "Unknown option: --help=yes (see dfncheck --help)"},
      {{"--format=xml", "ok.dfn"}, "Unknown format: xml (text, gnu or json; see dfncheck --help)"},
      {{"--format="}, "Unknown format:  (text, gnu or json; see dfncheck --help)"},
      {{"--format"}, "Option needs a value: --format (see dfncheck --help)"},
      // A fault before --help decides.
      {{"--bogus", "--help"}, "Unknown option: --bogus (see dfncheck --help)"},
  };
  for (const auto& c : table) {
    EXPECT_EQ(check(c.arguments), usageFault(c.message)) << c.message;
  }
  EXPECT_EQ(dump({"-q", "ok.dfn"}),
            usageFault("Option not taken by dfndump: -q (see dfndump --help)"));
  EXPECT_EQ(dump({"--quiet", "ok.dfn"}),
            usageFault("Option not taken by dfndump: --quiet (see dfndump --help)"));
  EXPECT_EQ(dump({"--bogus"}), usageFault("Unknown option: --bogus (see dfndump --help)"));
  // The usage fault is written in the format asked for, wherever that is.
  EXPECT_EQ(check({"--bogus", "--format=gnu"}),
            usageFault("dfncheck: error: Unknown option: --bogus (see dfncheck --help)"));
  EXPECT_EQ(check({"--format", "json", "--bogus"}),
            (ProgramResult{R"({"path":null,"line":null,"column":null,"code":"usage",)"
                           R"x("message":"Unknown option: --bogus (see dfncheck --help)"})x"
                           "\n",
                           "", 1}));
}

TEST_F(CommandLine, NoPathIsAUsageFaultThatSaysWhereTheHelpIs) {
  const std::string text =
      "Requires the file name to check\nSee dfncheck --help for how to run it.\n";
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"-q", "--all"}, {"--"}, {"--format=text"}}) {
    EXPECT_EQ(check(arguments), (ProgramResult{"", text, 1}))
        << ::testing::PrintToString(arguments);
  }
  EXPECT_EQ(dump({}), (ProgramResult{"",
                                     "Requires the file name to check\n"
                                     "See dfndump --help for how to run it.\n",
                                     1}));
  // The other formats keep one line per fault, for the programs that read them.
  EXPECT_EQ(check({"--format=gnu"}),
            usageFault("dfncheck: error: Requires the file name to check"));
  EXPECT_EQ(check({"-W", "--format=gnu"}),
            usageFault("dfncheck: error: Requires the file name to check"));
  EXPECT_EQ(check({"--format=json"}),
            (ProgramResult{R"({"path":null,"line":null,"column":null,"code":"usage",)"
                           R"("message":"Requires the file name to check"})"
                           "\n",
                           "", 1}));
  // A usage fault that names what is wrong needs no pointer of its own.
  EXPECT_EQ(check({"--bogus"}), usageFault("Unknown option: --bogus (see dfncheck --help)"));
}

TEST_F(CommandLine, ShortOptionsGoTogether) {
  const ProgramResult help = check({"--help"});
  EXPECT_EQ(check({"-hV"}), help);
  EXPECT_EQ(check({"-Vh"}), check({"--version"}));
  EXPECT_EQ(check({"-qW", "ok.dfn", "bad.dfn"}), check({"-q", "-W", "ok.dfn", "bad.dfn"}));
  EXPECT_EQ(check({"-Wq", "ok.dfn"}), (ProgramResult{"", "", 0}));
  // Without -q the same run ends with the summary line of -W.
  EXPECT_EQ(check({"-W", "ok.dfn"}),
            (ProgramResult{"No syntax errors detected in ok.dfn\n",
                           "Checked 1 script file, 1 section: 0 faults, 0 warnings\n", 0}));
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } faults[] = {
      // A letter that is no short option makes the word unknown whole.
      {{"-qa", "ok.dfn"}, "Unknown option: -qa (see dfncheck --help)"},
      {{"-qWx", "ok.dfn"}, "Unknown option: -qWx (see dfncheck --help)"},
      {{"-q-", "ok.dfn"}, "Unknown option: -q- (see dfncheck --help)"},
  };
  for (const auto& c : faults) {
    EXPECT_EQ(check(c.arguments), usageFault(c.message)) << c.message;
  }
  // dfndump names the option it does not take.
  EXPECT_EQ(dump({"-Wq", "ok.dfn"}),
            usageFault("Option not taken by dfndump: -q (see dfndump --help)"));
  EXPECT_EQ(dump({"-hV"}), dump({"--help"}));
}

TEST_F(CommandLine, OptionsComeBeforeThePathsAndDoubleDashEndsThem) {
  const std::string passed = "No syntax errors detected in -dash.dfn\n";
  EXPECT_EQ(check({"--", "-dash.dfn"}), (ProgramResult{passed, "", 0}));
  EXPECT_EQ(check({"-q", "--", "-dash.dfn"}), (ProgramResult{"", "", 0}));
  EXPECT_EQ(check({"-dash.dfn"}), usageFault("Unknown option: -dash.dfn (see dfncheck --help)"));
  // After the first path every word is a path, as after "--".
  EXPECT_EQ(check({"ok.dfn", "-q"}),
            (ProgramResult{"No syntax errors detected in ok.dfn\n", "Does not exist: -q\n", 1}));
  EXPECT_EQ(check({"--", "--", "ok.dfn"}), usageFault("Does not exist: --"));
  // "-" is standard input; a file named "-" is reached by another path.
  EXPECT_EQ(check({"./-"}), usageFault("Does not exist: ./-"));
  const ProgramResult dumped = dump({"--", "-dash.dfn"});
  EXPECT_EQ(dumped.status, 0);
  EXPECT_EQ(dumped.out,
            R"({"category":-1,"key":"A","header":"A","filePath":"-dash.dfn","lineNumber":1,)"
            R"("entries":[]})"
            "\n");
}

TEST_F(CommandLine, QuietLeavesOnlyTheFaults) {
  EXPECT_EQ(check({"-q", "ok.dfn", "ok.dfn"}), (ProgramResult{"", "", 0}));
  // ok.dfn passes without a word, and without --all only the first of the three faults in bad.dfn
  // is written.
  EXPECT_EQ(check({"--quiet", "ok.dfn", "bad.dfn"}), usageFault(kStartFault));
  EXPECT_EQ(check({"-q", "--all", "bad.dfn", "ok.dfn"}),
            (ProgramResult{
                "", std::string(kStartFault) + "\n" + kHeaderFault + "\n" + kEndFault + "\n", 1}));
}

TEST_F(CommandLine, AllReportsEveryFaultOfEveryFileInOrder) {
  // Faults follow the order of the paths, and bad.dfn, named twice, is reported twice. The folder
  // is a fault because it is not the first path. The passing lines are compared apart from these,
  // so how the two streams interleave is not fixed.
  const std::string expectedErr = std::string(kStartFault) + "\n" + kHeaderFault + "\n" +
                                  kEndFault + "\nDoes not exist: gone.dfn\n" +
                                  "Directory among script files: folder (a data directory is "
                                  "checked alone, as the first path)\n" +
                                  kStartFault + "\n" + kHeaderFault + "\n" + kEndFault + "\n";
  EXPECT_EQ(check({"--all", "bad.dfn", "ok.dfn", "gone.dfn", "folder", "bad.dfn", "ok.dfn"}),
            (ProgramResult{"No syntax errors detected in ok.dfn\n"
                           "No syntax errors detected in ok.dfn\n",
                           expectedErr, 1}));
  // A first path that does not exist leaves the others to file mode.
  EXPECT_EQ(
      check({"--all", "gone.dfn", "ok.dfn"}),
      (ProgramResult{"No syntax errors detected in ok.dfn\n", "Does not exist: gone.dfn\n", 1}));
  EXPECT_EQ(check({"--all", "ok.dfn"}),
            (ProgramResult{"No syntax errors detected in ok.dfn\n", "", 0}));
}

TEST_F(CommandLine, TheThreeFormatsOfAFault) {
  const std::string gnu = "bad.dfn:1:1: error: " + std::string(kStartFault) + "\n" +
                          "bad.dfn:5:1: error: " + kHeaderFault + "\n" +
                          "bad.dfn:3:1: error: " + kEndFault + "\n" +
                          "dfncheck: error: Does not exist: gone.dfn\n";
  // One object per line, each ended by a newline; the checks below that cut out the first fault
  // rely on this.
  const std::string json =
      R"({"path":"bad.dfn","line":1,"column":1,"code":"start-before-header","message":")" +
      std::string(kStartFault) + "\"}\n" +
      R"({"path":"bad.dfn","line":5,"column":1,"code":"header-in-section","message":")" +
      kHeaderFault + "\"}\n" +
      R"({"path":"bad.dfn","line":3,"column":1,"code":"end-of-input-in-section","message":")" +
      kEndFault + "\"}\n" +
      R"({"path":"gone.dfn","line":null,"column":null,"code":"does-not-exist",)"
      R"("message":"Does not exist: gone.dfn"})"
      "\n";
  const std::vector<std::string> files = {"ok.dfn", "bad.dfn", "gone.dfn"};
  // The options go in front of the files, since a word after the first path would be taken as a
  // path.
  const auto all = [&](const char* format) {
    std::vector<std::string> arguments = {"--all", format};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return arguments;
  };
  const std::string passed = "No syntax errors detected in ok.dfn\n";
  EXPECT_EQ(check(all("--format=text")),
            (ProgramResult{passed,
                           std::string(kStartFault) + "\n" + kHeaderFault + "\n" + kEndFault +
                               "\nDoes not exist: gone.dfn\n",
                           1}));
  EXPECT_EQ(check(all("--format=gnu")), (ProgramResult{passed, gnu, 1}));
  // json: standard output carries the fault objects and nothing else.
  EXPECT_EQ(check(all("--format=json")), (ProgramResult{json, "", 1}));
  // json prints nothing for a file that passes, even without --quiet.
  EXPECT_EQ(check({"--format=json", "ok.dfn"}), (ProgramResult{"", "", 0}));
  // Without --all the first fault ends the run, in every format.
  EXPECT_EQ(check({"--format=gnu", "bad.dfn", "ok.dfn"}),
            usageFault("bad.dfn:1:1: error: " + std::string(kStartFault)));
  EXPECT_EQ(check({"--format", "json", "ok.dfn", "bad.dfn"}),
            (ProgramResult{json.substr(0, json.find('\n') + 1), "", 1}));
  // dfndump: the records on standard output, the faults on standard error.
  const ProgramResult dumped = dump({"--format=json", "ok.dfn", "bad.dfn"});
  // dfndump keeps standard output for records, so its json faults go to standard error, unlike
  // those of dfncheck.
  EXPECT_EQ(dumped.err, json.substr(0, json.find('\n') + 1));
  EXPECT_EQ(dumped.status, 1);
  EXPECT_TRUE(dumped.out.starts_with(R"({"category":-1,"key":"A")")) << dumped.out;
  EXPECT_EQ(dump({"--format=gnu", "gone.dfn"}),
            usageFault("dfndump: error: Does not exist: gone.dfn"));
}

TEST_F(CommandLine, JsonTextsAreUnicode) {
  DFN_SKIP_UNDER_WINE("Windows names are UTF-16 and hold no quote or control character");
  // A Latin-1 é (0xE9) in the name reads as é; a quote and a control byte
  // are escaped.
  tree_.write("caf\xE9 \"\x01\".dfn", "}\n");
  const std::string message =
      "Section end found before section header at line: 0 in file: caf\xC3\xA9 \\\"\\u0001\\\".dfn";
  EXPECT_EQ(check({"--format=json", "caf\xE9 \"\x01\".dfn"}),
            (ProgramResult{"{\"path\":\"caf\xC3\xA9 \\\"\\u0001\\\".dfn\",\"line\":1,\"column\":1,"
                           "\"code\":\"end-before-header\",\"message\":\"" +
                               message + "\"}\n",
                           "", 1}));
}

TEST_F(CommandLine, OutputThatCannotBeWrittenIsReportedInTheFormat) {
  RunOptions full = here_;
  // On Linux a write to /dev/full fails with ENOSPC, the "No space left on device" of the messages
  // below. The fault object that json would have put on standard output then appears on standard
  // error.
  full.stdoutPath = "/dev/full";
  // A fault found before the output failed is the one reported.
  EXPECT_EQ(dfncheck({"--format=json", "bad.dfn"}, full),
            usageFault(R"({"path":"bad.dfn","line":1,"column":1,"code":"start-before-header",)"
                       R"("message":")" +
                       std::string(kStartFault) + "\"}"));
  // A passing file writes nothing in json, so the full device is not noticed and the status stays
  // 0.
  EXPECT_EQ(dfncheck({"--format=json", "ok.dfn"}, full), (ProgramResult{"", "", 0}));
  EXPECT_EQ(dfncheck({"ok.dfn"}, full),
            usageFault("Can not write output: No space left on device"));
  EXPECT_EQ(dfncheck({"--format=json", "--", "ok.dfn", "-dash.dfn"}, full),
            (ProgramResult{"", "", 0}));
  // Here, with --all, the failed output is reported in place of the faults found, as an object
  // without path or line.
  EXPECT_EQ(dfncheck({"--format=json", "--all", "bad.dfn"}, full),
            usageFault(R"({"path":null,"line":null,"column":null,"code":"cannot-write-output",)"
                       R"("message":"Can not write output: No space left on device"})"));
  EXPECT_EQ(dfncheck({"--format=gnu", "ok.dfn"}, full),
            usageFault("dfncheck: error: Can not write output: No space left on device"));
  // The version text is output too, so failing to write it is a fault and not a success.
  EXPECT_EQ(dfncheck({"--version"}, full),
            usageFault("Can not write output: No space left on device"));
}

}  // namespace
}  // namespace dfn

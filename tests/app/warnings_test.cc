// The warnings of dfncheck and dfndump on the command line: -W, --warnings,
// --warnings=CODE,..., --strict and -q in each format, the summary line, and
// the usage faults of the codes; the whole output, error output and exit
// status of the built programs.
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

// One warning or fault of the fixture: where it is and what it says.
struct Finding {
  const char* path;
  int line;  // from 0
  const char* code;
  const char* message;
};

// only.dfn: one warning, no fault.
constexpr Finding kOnlyOutside = {
    "only.dfn", 3, "line-outside-section",
    R"(Line outside any section ignored (entries go between a section's "{" and "}"))"};

// warned.dfn: five warnings, the fault, one warning after it.
constexpr Finding kCut = {
    "warned.dfn", 2, "comment-in-value",
    R"(Value cut at "//", which starts a comment even inside a value: loaded as 'http:')"};
constexpr Finding kNoEquals = {
    "warned.dfn", 3, "no-equals",
    R"(Line without "=" loaded as the key 'NAME sword' with an empty value (write key=value))"};
constexpr Finding kAfterBrace = {"warned.dfn", 4, "text-after-brace",
                                 R"(Text after "}" ignored (put it on a line of its own))"};
constexpr Finding kAfterHeader = {
    "warned.dfn", 5, "text-after-header",
    R"(Text after the header's "]" ignored (make it a comment with "//"))"};
constexpr Finding kDropped = {"warned.dfn", 7, "section-dropped",
                              R"(Section 'Shield' opened at line 6 dropped with its entries by a )"
                              R"(second "{" (end it with "}" first))"};
constexpr Finding kFault = {"warned.dfn", 11, "header-in-section",
                            "Section header found while in section or after sectionheader 'Axe' "
                            "at line 11 in file: warned.dfn"};
constexpr Finding kOutside = {
    "warned.dfn", 14, "line-outside-section",
    R"(Line outside any section ignored (entries go between a section's "{" and "}"))"};

constexpr const char* kWarnedFile =
    "[Sword]\n"
    "{\n"
    "OUTPUT=http://example.org\n"
    "NAME sword\n"
    "} extra\n"
    "[Shield] extra\n"
    "{\n"
    "{\n"
    "NAME=shield\n"
    "}\n"
    "[Axe]\n"
    "[Bow]\n"
    "{\n"
    "}\n"
    "STRAY=1\n";

std::string textLine(const Finding& finding) {
  if (std::string(finding.code) == "header-in-section") {
    return std::string(finding.message) + "\n";
  }
  return "Warning: " + std::string(finding.message) + " at line " + std::to_string(finding.line) +
         " in file: " + finding.path + "\n";
}

std::string gnuLine(const Finding& finding) {
  const bool fault = std::string(finding.code) == "header-in-section";
  return std::string(finding.path) + ":" + std::to_string(finding.line + 1) +
         (fault ? ":1: error: " : ":1: warning: ") + finding.message + "\n";
}

// The message's quotes escaped, as the json lines hold it.
std::string jsonText(const char* text) {
  std::string escaped;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '"' || *at == '\\') {
      escaped += '\\';
    }
    escaped += *at;
  }
  return escaped;
}

std::string jsonLine(const Finding& finding, bool severity) {
  const bool fault = std::string(finding.code) == "header-in-section";
  std::string line = std::string(R"({"path":")") + finding.path + R"(","line":)" +
                     std::to_string(finding.line + 1) + R"(,"column":1,)";
  if (severity) {
    line += fault ? R"("severity":"error",)" : R"("severity":"warning",)";
  }
  return line + R"("code":")" + finding.code + R"(","message":")" + jsonText(finding.message) +
         "\"}\n";
}

std::string lines(const std::vector<Finding>& findings, std::string (*line)(const Finding&)) {
  std::string all;
  for (const Finding& finding : findings) {
    all += line(finding);
  }
  return all;
}

std::string jsonLines(const std::vector<Finding>& findings, bool severity) {
  std::string all;
  for (const Finding& finding : findings) {
    all += jsonLine(finding, severity);
  }
  return all;
}

constexpr const char* kOnlyPassed = "No syntax errors detected in only.dfn\n";
constexpr const char* kOkPassed = "No syntax errors detected in ok.dfn\n";

class Warnings : public ::testing::Test {
 protected:
  Warnings() {
    tree_.write("only.dfn", "[A]\n{\n}\nSTRAY=1\n");
    tree_.write("warned.dfn", kWarnedFile);
    tree_.write("ok.dfn", "[B]\n{\nNAME=b\n}\n");
    here_.workingDirectory = tree_.root();
  }

  ProgramResult check(std::vector<std::string> arguments) const {
    return testing::withLinuxLineEnds(
        testing::runProgram(testing::dfncheckPath(), arguments, here_));
  }
  ProgramResult dump(std::vector<std::string> arguments) const {
    return testing::withLinuxLineEnds(testing::runProgram(testing::dfndumpPath(), arguments, here_),
                                      true);
  }

  TempTree tree_;
  RunOptions here_;
};

// only.dfn and warned.dfn without --all: only.dfn's warning and success line,
// then warned.dfn's warnings up to its fault, which ends the run.
TEST_F(Warnings, EachFormatWithAndWithoutWarnings) {
  const std::vector<std::string> files = {"only.dfn", "warned.dfn", "ok.dfn"};
  const std::vector<Finding> met = {kOnlyOutside, kCut,     kNoEquals, kAfterBrace,
                                    kAfterHeader, kDropped, kFault};
  const std::vector<Finding> limited = {kOnlyOutside, kNoEquals, kFault};
  const std::string summary = "Checked 2 script files, 3 sections: 1 fault, 6 warnings\n";
  const std::string limitedSummary = "Checked 2 script files, 3 sections: 1 fault, 2 warnings\n";
  const struct {
    std::vector<std::string> options;
    ProgramResult expected;
  } table[] = {
      // Without warnings: today's output, byte for byte.
      {{}, {kOnlyPassed, textLine(kFault), 1}},
      {{"--format=gnu"}, {kOnlyPassed, gnuLine(kFault), 1}},
      {{"--format=json"}, {jsonLine(kFault, false), "", 1}},
      {{"-q"}, {"", textLine(kFault), 1}},
      // Text: the warnings where the faults go, then the summary.
      {{"--warnings"}, {kOnlyPassed, lines(met, textLine) + summary, 1}},
      {{"-W"}, {kOnlyPassed, lines(met, textLine) + summary, 1}},
      {{"--strict"}, {kOnlyPassed, lines(met, textLine) + summary, 1}},
      {{"--warnings=no-equals,line-outside-section"},
       {kOnlyPassed, lines(limited, textLine) + limitedSummary, 1}},
      {{"-q", "--warnings"}, {"", lines(met, textLine), 1}},
      {{"--strict", "-q"}, {"", lines(met, textLine), 1}},
      // gnu: no summary.
      {{"--format=gnu", "-W"}, {kOnlyPassed, lines(met, gnuLine), 1}},
      {{"--strict", "--format=gnu"}, {kOnlyPassed, lines(met, gnuLine), 1}},
      {{"--format=gnu", "--warnings=line-outside-section,no-equals"},
       {kOnlyPassed, lines(limited, gnuLine), 1}},
      {{"--format=gnu", "-q", "-W"}, {"", lines(met, gnuLine), 1}},
      // json: every object names its severity; standard output carries them alone.
      {{"--format=json", "--warnings"}, {jsonLines(met, true), "", 1}},
      {{"--format=json", "--strict"}, {jsonLines(met, true), "", 1}},
      {{"--format=json", "--warnings=line-outside-section,no-equals"},
       {jsonLines(limited, true), "", 1}},
      {{"--format=json", "-q", "--warnings"}, {jsonLines(met, true), "", 1}},
  };
  for (const auto& c : table) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), files.begin(), files.end());
    EXPECT_EQ(check(arguments), c.expected) << ::testing::PrintToString(c.options);
  }
}

// With --all the run goes on past the fault: the warning after it, the next file.
TEST_F(Warnings, EveryFaultAndEveryWarning) {
  const std::vector<Finding> met = {kOnlyOutside, kCut,     kNoEquals, kAfterBrace,
                                    kAfterHeader, kDropped, kFault,    kOutside};
  const std::string passed = std::string(kOnlyPassed) + kOkPassed;
  const std::vector<std::string> files = {"only.dfn", "warned.dfn", "ok.dfn"};
  const struct {
    std::vector<std::string> options;
    ProgramResult expected;
  } table[] = {
      {{"--all", "--warnings"},
       {passed, lines(met, textLine) + "Checked 3 script files, 5 sections: 1 fault, 7 warnings\n",
        1}},
      {{"--all", "--format=gnu", "--strict"}, {passed, lines(met, gnuLine), 1}},
      {{"--all", "--format=json", "-W"}, {jsonLines(met, true), "", 1}},
      {{"--all", "--format=json"}, {jsonLine(kFault, false), "", 1}},
      {{"--all", "-q", "-W"}, {"", lines(met, textLine), 1}},
  };
  for (const auto& c : table) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), files.begin(), files.end());
    EXPECT_EQ(check(arguments), c.expected) << ::testing::PrintToString(c.options);
  }
}

// A warning leaves the status 0 but with --strict; the success lines stay.
TEST_F(Warnings, StrictMakesAWarningFail) {
  const std::string passed = std::string(kOnlyPassed) + kOkPassed;
  const std::string summary = "Checked 2 script files, 2 sections: 0 faults, 1 warning\n";
  EXPECT_EQ(check({"-W", "only.dfn", "ok.dfn"}),
            (ProgramResult{passed, textLine(kOnlyOutside) + summary, 0}));
  EXPECT_EQ(check({"--strict", "only.dfn", "ok.dfn"}),
            (ProgramResult{passed, textLine(kOnlyOutside) + summary, 1}));
  EXPECT_EQ(check({"--strict", "--format=gnu", "only.dfn", "ok.dfn"}),
            (ProgramResult{passed, gnuLine(kOnlyOutside), 1}));
  EXPECT_EQ(check({"--strict", "--format=json", "only.dfn", "ok.dfn"}),
            (ProgramResult{jsonLine(kOnlyOutside, true), "", 1}));
  EXPECT_EQ(check({"--strict", "-q", "only.dfn"}), (ProgramResult{"", textLine(kOnlyOutside), 1}));
  // The codes asked for leave this one out: nothing to fail on.
  EXPECT_EQ(
      check({"--strict", "--warnings=blank-key", "only.dfn"}),
      (ProgramResult{kOnlyPassed, "Checked 1 script file, 1 section: 0 faults, 0 warnings\n", 0}));
  EXPECT_EQ(
      check({"--warnings=blank-key", "--strict", "only.dfn"}),
      (ProgramResult{kOnlyPassed, "Checked 1 script file, 1 section: 0 faults, 0 warnings\n", 0}));
  // The last of -W and --warnings=... decides the codes.
  EXPECT_EQ(
      check({"--warnings=blank-key", "-W", "--strict", "only.dfn"}),
      (ProgramResult{
          kOnlyPassed,
          textLine(kOnlyOutside) + "Checked 1 script file, 1 section: 0 faults, 1 warning\n", 1}));
  EXPECT_EQ(
      check({"-W", "ok.dfn"}),
      (ProgramResult{kOkPassed, "Checked 1 script file, 1 section: 0 faults, 0 warnings\n", 0}));
}

// The summary counts the files opened and ends every run that checked, also
// one a fault ended; a usage fault has none.
TEST_F(Warnings, TheSummaryLine) {
  DFN_SKIP_UNDER_WINE("no users, limits, signals or non-blocking pipes");
  tree_.write("empty.dfn", "");
  tree_.write("two.dfn", "[A]\n{\n}\n[B]\n{\n}\n[a]\n{\n}\n");  // A replaced: 2 in the store
  EXPECT_EQ(check({"-W", "empty.dfn"}),
            (ProgramResult{"No syntax errors detected in empty.dfn\n",
                           "Checked 1 script file, 0 sections: 0 faults, 0 warnings\n", 0}));
  EXPECT_EQ(check({"--warnings=blank-key", "two.dfn", "empty.dfn"}),
            (ProgramResult{"No syntax errors detected in two.dfn\n"
                           "No syntax errors detected in empty.dfn\n",
                           "Checked 2 script files, 2 sections: 0 faults, 0 warnings\n", 0}));
  // A path that is not there is no file opened.
  EXPECT_EQ(check({"-W", "gone.dfn"}),
            (ProgramResult{"",
                           "Does not exist: gone.dfn\n"
                           "Checked 0 script files, 0 sections: 1 fault, 0 warnings\n",
                           1}));
  EXPECT_EQ(check({"-W", "--all", "gone.dfn", "ok.dfn", "gone.dfn"}),
            (ProgramResult{kOkPassed,
                           "Does not exist: gone.dfn\nDoes not exist: gone.dfn\n"
                           "Checked 1 script file, 1 section: 2 faults, 0 warnings\n",
                           1}));
  // The output that cannot be written is the fault the summary counts.
  RunOptions full = here_;
  full.stdoutPath = "/dev/full";
  EXPECT_EQ(testing::withLinuxLineEnds(
                testing::runProgram(testing::dfncheckPath(), {"-W", "ok.dfn"}, full)),
            (ProgramResult{"",
                           "Can not write output: No space left on device\n"
                           "Checked 1 script file, 1 section: 1 fault, 0 warnings\n",
                           1}));
  // A reader that went away ends the run quietly, without a summary.
  RunOptions gone = here_;
  gone.readerGoesAway = true;
  gone.ignoreSigpipe = true;
  EXPECT_EQ(testing::withLinuxLineEnds(
                testing::runProgram(testing::dfncheckPath(), {"-W", "ok.dfn"}, gone)),
            (ProgramResult{"", "", 1}));
  // Usage faults: no summary.
  tree_.makeDirectory("data");
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"-W"}, {"--strict", "--"}, {"-W", "data", "seven"}, {"-W", "ok.dfn", "data"}}) {
    const ProgramResult result = check(arguments);
    EXPECT_EQ(result.err.find("Checked "), std::string::npos)
        << ::testing::PrintToString(arguments) << result.err;
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_EQ(check({"-W", "data", "seven"}),
            (ProgramResult{"", "Can not process category number: seven\n", 1}));
}

// The directory modes count the sections each category's store holds at its
// end, also the one a fault ends. (They report no warnings yet, nor count the
// files they open: only the sections and faults are asserted here.)
TEST_F(Warnings, TheSummaryOfTheDirectoryModesSumsTheCategoriesStores) {
  const char* const folders[] = {
      "items",  "npc",     "create",    "regions", "misc",     "skills", "location",  "menus",
      "spells", "newbie",  "titles",    "advance", "house",    "colors", "spawn",     "html",
      "race",   "weather", "harditems", "command", "msgboard", "carve",  "creatures", "maps"};
  for (const char* folder : folders) {
    tree_.makeDirectory(std::string("data/") + folder);
  }
  tree_.write("data/items/a.dfn", "[A]\n{\n}\n[B]\n{\n}\n");
  tree_.write("data/items/b.dfn", "[C]\n{\n}\n");
  tree_.write("data/maps/m.dfn", "[M]\n{\n}\n");
  const auto summary = [&](const std::vector<std::string>& arguments) {
    const ProgramResult result = check(arguments);
    const std::size_t last = result.err.rfind("Checked ");
    EXPECT_NE(last, std::string::npos) << result.err;
    return last == std::string::npos ? "" : result.err.substr(last);
  };
  EXPECT_EQ(summary({"-W", "data", "0"}),
            "Checked 2 script files, 3 sections: 0 faults, 0 warnings\n");
  EXPECT_EQ(summary({"-W", "data"}), "Checked 3 script files, 4 sections: 0 faults, 0 warnings\n");
  // A fault in the last category: the sections filed before it count.
  tree_.write("data/maps/n.dfn", "}\n");
  EXPECT_EQ(summary({"-W", "--all", "data"}),
            "Checked 4 script files, 4 sections: 1 fault, 0 warnings\n");
  // A fault that ends the run: its file counts, and none after it.
  tree_.write("data/colors/c.dfn", "[D]\n{\n}\n}\n");
  EXPECT_EQ(summary({"-W", "data"}), "Checked 3 script files, 4 sections: 1 fault, 0 warnings\n");
  const ProgramResult clean = check({"-W", "data", "7"});
  EXPECT_EQ(clean.out, "Checking category: 7\nNo syntax errors detected \n");
  EXPECT_EQ(check({"-q", "-W", "data", "0"}), (ProgramResult{"", "", 0}));
}

// A script file that cannot be opened is no file opened.
TEST_F(Warnings, AFileThatCannotBeOpenedIsNotCounted) {
  DFN_SKIP_UNDER_WINE("no file modes to refuse a read");
  const auto user = testing::unprivilegedUser();
  if (!user) {
    GTEST_SKIP() << "needs a user to run as whom the mode refuses";
  }
  tree_.chmod("warned.dfn", 0);
  RunOptions asUser = here_;
  asUser.user = user;
  EXPECT_EQ(testing::withLinuxLineEnds(testing::runProgram(
                testing::dfncheckPath(), {"-W", "--all", "warned.dfn", "ok.dfn"}, asUser)),
            (ProgramResult{kOkPassed,
                           "Can not open file: warned.dfn\n"
                           "Checked 1 script file, 1 section: 1 fault, 0 warnings\n",
                           1}));
}

TEST_F(Warnings, UnknownCodesAreUsageFaults) {
  const struct {
    std::string option;
    std::string code;
  } table[] = {
      {"--warnings=bogus", "bogus"},
      {"--warnings=", ""},
      {"--warnings=blank-key,,no-equals", ""},
      {"--warnings=blank-key,", ""},
      {"--warnings=Blank-Key", "Blank-Key"},
      {"--warnings=no-equals,header-in-section", "header-in-section"},  // a fault's code
      {"--warnings=usage", "usage"},
      {"--warnings=blank-key no-equals", "blank-key no-equals"},
  };
  for (const auto& c : table) {
    EXPECT_EQ(
        check({c.option, "ok.dfn"}),
        (ProgramResult{"", "Unknown warning code: " + c.code + " (see dfncheck --help)\n", 1}))
        << c.option;
  }
  EXPECT_EQ(dump({"--warnings=bogus", "ok.dfn"}),
            (ProgramResult{"", "Unknown warning code: bogus (see dfndump --help)\n", 1}));
  EXPECT_EQ(
      check({"--format=gnu", "--warnings=x", "ok.dfn"}),
      (ProgramResult{"", "dfncheck: error: Unknown warning code: x (see dfncheck --help)\n", 1}));
  // The json line of a run that asks for warnings names the fault's severity.
  EXPECT_EQ(check({"--warnings=x", "--format=json", "ok.dfn"}),
            (ProgramResult{R"({"path":null,"line":null,"column":null,"severity":"error",)"
                           R"("code":"usage",)"
                           R"x("message":"Unknown warning code: x (see dfncheck --help)"})x"
                           "\n",
                           "", 1}));
  // Neither takes a value, nor a short form with one.
  EXPECT_EQ(check({"--strict=yes", "ok.dfn"}),
            (ProgramResult{"", "Unknown option: --strict=yes (see dfncheck --help)\n", 1}));
  EXPECT_EQ(check({"-W=blank-key", "ok.dfn"}),
            (ProgramResult{"", "Unknown option: -W=blank-key (see dfncheck --help)\n", 1}));
  // --warnings takes no value as a word of its own: the next word is a path.
  EXPECT_EQ(check({"--warnings", "blank-key"}),
            (ProgramResult{"",
                           "Does not exist: blank-key\n"
                           "Checked 0 script files, 0 sections: 1 fault, 0 warnings\n",
                           1}));
}

// Every code the help names is taken, and the help names them all.
TEST_F(Warnings, TheHelpNamesEveryCode) {
  const std::vector<std::string> codes = {
      "section-dropped",    "header-not-opened",  "line-outside-section",
      "text-after-brace",   "text-after-header",  "empty-header",
      "entry-dropped",      "no-equals",          "blank-key",
      "comment-in-value",   "unknown-key",        "nul-byte",
      "end-of-file-byte",   "byte-order-mark",    "utf-16",
      "section-replaced",   "extension-not-read", "priority-name-unmatched",
      "outside-categories",
  };
  std::string all = "--warnings=";
  for (const std::string& code : codes) {
    all += code + ",";
  }
  all.pop_back();
  EXPECT_EQ(
      check({all, "ok.dfn"}),
      (ProgramResult{kOkPassed, "Checked 1 script file, 1 section: 0 faults, 0 warnings\n", 0}));
  for (const auto& help : {check({"--help"}), dump({"--help"})}) {
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"-W, --warnings", "--warnings=CODE", "--strict"}) {
      EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const std::size_t list = help.out.find("Warning codes:");
    ASSERT_NE(list, std::string::npos) << help.out;
    const std::string named = help.out.substr(list);
    for (const std::string& code : codes) {
      const std::string listed = " " + code + (code == codes.back() ? "." : ",");
      EXPECT_NE(named.find(listed), std::string::npos) << code;
    }
  }
}

// dfndump: the warnings on standard error, the records as without them.
TEST_F(Warnings, DumpWritesTheWarningsBesideTheSameRecords) {
  const ProgramResult plain = dump({"only.dfn", "ok.dfn"});
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(plain.err, "");
  ASSERT_NE(plain.out, "");
  const struct {
    std::vector<std::string> options;
    std::string err;
    int status;
  } table[] = {
      {{"--warnings"}, textLine(kOnlyOutside), 0},
      {{"-W", "--format=gnu"}, gnuLine(kOnlyOutside), 0},
      {{"--format=json", "--warnings"}, jsonLine(kOnlyOutside, true), 0},
      {{"--strict"}, textLine(kOnlyOutside), 1},
      {{"--warnings=blank-key"}, "", 0},
  };
  for (const auto& c : table) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"only.dfn", "ok.dfn"});
    EXPECT_EQ(dump(arguments), (ProgramResult{plain.out, c.err, c.status}))
        << ::testing::PrintToString(c.options);
  }
  // Up to the fault, with the warnings met before it; no summary.
  const ProgramResult faulted = dump({"-W", "only.dfn", "warned.dfn"});
  EXPECT_EQ(faulted.out, plain.out.substr(0, plain.out.find('\n') + 1));
  EXPECT_EQ(faulted.err,
            lines({kOnlyOutside, kCut, kNoEquals, kAfterBrace, kAfterHeader, kDropped, kFault},
                  textLine));
  EXPECT_EQ(faulted.status, 1);
}

}  // namespace
}  // namespace dfn

// dfncheck given one script file: the whole output, error output and exit
// status of the built program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/system_path.h"
#include "support/temp_tree.h"

namespace dfn {
namespace {

using namespace std::string_literals;

using testing::ProgramResult;
using testing::RunOptions;
using testing::TempTree;

// Runs the built dfncheck program on script files and compares its output, error output and exit
// status as one value. Most tests write their files into a temporary tree, run the program through
// dfncheck() and build the expected result with passed() or failed(). Cases that depend on
// permissions, symbolic links or Linux devices are skipped under Wine, and the permission tests
// first probe with another program whether the system enforces them.
const std::string kFixtures = testing::systemPath(DFN_SCRIPT_FIXTURES);

// Starts a new process for each call, so no state passes from one run to the next except through
// files.
ProgramResult dfncheck(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
  return testing::runProgram(testing::dfncheckPath(), arguments, options);
}

// The fields are output, error output and exit status, in that order. The line end comes from
// kLineEnd, because it is not the same on each platform.
ProgramResult passed(const std::string& path) {
  return {"No syntax errors detected in " + path + std::string(testing::kLineEnd), "", 0};
}

// A failing run is expected to print nothing at all on standard output.
ProgramResult failed(const std::string& message) {
  return {"", message + std::string(testing::kLineEnd), 1};
}

// The file-system message of the driver's own existence test of `path`.
std::string existsError(int errorNumber, const std::string& path) {
  // The text comes from strerror, so the expected message follows the C library in use. The path
  // is put in double quotes, unlike in the checker's own messages.
  return "exists: " + std::string(std::strerror(errorNumber)) + ": \"" + path + "\"";
}

TEST(FileMode, WithoutAnArgumentAsksForTheFileName) {
  EXPECT_EQ(dfncheck({}),
            failed("Requires the file name to check" + std::string(testing::kLineEnd) +
                   "See dfncheck --help for how to run it."));
}

TEST(FileMode, APathThatDoesNotExistIsReportedAsTyped) {
  TempTree tree;
  const std::string file = tree.write("file.dfn", "[A]\n{\n}\n");
  std::vector<std::vector<std::string>> table = {
      {"no/such.dfn"},
      {"no/such.dfn", "3"},
      {"no/such.dfn", "not a number"},  // the category argument is not looked at
      {""},
      {file + "/inside.dfn"},  // through something that is no directory
  };
  if (!testing::kUnderWine) {  // wine makes no symbolic links
    // The link itself exists, but its target does not. The expected message shows that the
    // existence test follows links.
    tree.symlink("dangling", "nowhere.dfn");
    table.push_back({tree.path("dangling")});
  }
  for (const auto& arguments : table) {
    EXPECT_EQ(dfncheck(arguments), failed("Does not exist: " + arguments.front()))
        << arguments.front();
  }
}

TEST(FileMode, EveryFurtherPathIsCheckedInTurn) {
  TempTree tree;
  std::vector<std::string> paths;
  std::string out;
  for (int i = 0; i < 40; ++i) {
    std::string name = std::to_string(i);
    name += ".dfn";
    paths.push_back(tree.write(name, "[A]\n{\n}\n"));
    // Collects the success lines in argument order, since the program has to print them in that
    // order.
    out += passed(paths.back()).out;
  }
  // Nothing is expected between or after the success lines, so 40 files give exactly 40 lines.
  EXPECT_EQ(dfncheck(paths), (ProgramResult{out, "", 0}));

  // The first fault ends the run, after the success lines of the files before.
  const std::string faulty = tree.write("faulty.dfn", "[A]\n}\n");
  const std::string fault = "Section end found before section header at line: 1 in file: " + faulty;
  const std::string first = paths[0];
  const std::string second = paths[1];
  const std::string directory = tree.makeDirectory("folder");
  // The expected results are joined from both helpers: `out` of the files that passed before the
  // fault, `err` of the fault, and status 1. The file `second` stands after the fault in two rows
  // and must leave no success line.
  const struct {
    std::vector<std::string> arguments;
    ProgramResult result;
  } table[] = {
      {{first, faulty, second}, {passed(first).out, failed(fault).err, 1}},
      {{faulty, first}, failed(fault)},
      // A category number is a path like any other here.
      {{first, "7"}, {passed(first).out, failed("Does not exist: 7").err, 1}},
      {{first, ""}, {passed(first).out, failed("Does not exist: ").err, 1}},
      {{first, first}, {passed(first).out + passed(first).out, "", 0}},
      {{first, directory, second},
       {passed(first).out,
        failed("Directory among script files: " + directory +
               " (a data directory is checked alone, as the first path)")
            .err,
        1}},
  };
  for (const auto& c : table) {
    // The label is the second argument, so a row needs at least two.
    EXPECT_EQ(dfncheck(c.arguments), c.result) << c.arguments[1];
  }
}

TEST(FileMode, TheSuccessLineRepeatsThePathAsTyped) {
  RunOptions inFixtureParent;
  // The paths below are relative and begin with "fixtures", so the program has to run in the
  // directory above the fixtures, and that directory's name has to match.
  inFixtureParent.workingDirectory = kFixtures + "/..";
  // All three spellings lead to the same file. A program that normalised its paths would print one
  // form for all of them and fail here.
  for (const std::string path :
       {"fixtures/clean.dfn", "./fixtures//clean.dfn", "fixtures/../fixtures/clean.dfn"}) {
    EXPECT_EQ(dfncheck({path}, inFixtureParent), passed(path));
  }
}

TEST(FileMode, AFaultIsTheOnlyLineOnTheErrorStream) {
  TempTree tree;
  struct Case {
    std::string name;
    std::string content;
    std::string message;  // before " in file: " or the path
  };
  const std::vector<Case> table = {
      {"brace.dfn", "{\n", "Section start found before section header at line: 0"},
      {"end.dfn", "[A]\n}\n", "Section end found before section header at line: 1"},
      {"two.dfn", "[A]\n[B]\n",
       "Section header found while in section or after sectionheader "
       "'A' at line 1"},
      {"eof.dfn", "[A]\n{\n", ""},
      {"bom.dfn", "\xEF\xBB\xBF[A]\n{\n}\n",
       "Section start found before section header at line: 1"},
  };
  for (const Case& c : table) {
    const std::string path = tree.write(c.name, c.content);
    // An empty message marks the end-of-file case, whose text has the path directly after a colon
    // and no line number.
    const std::string message = c.message.empty()
                                    ? "End of file before closing section found: " + path
                                    : c.message + " in file: " + path;
    EXPECT_EQ(dfncheck({path}), failed(message)) << c.name;
  }
  // Kept out of the table because this message goes on after the path with the cleaned header.
  const std::string invalid = tree.write("invalid.dfn", "\n\n\n  [A // note\n");
  EXPECT_EQ(dfncheck({invalid}),
            failed("Invalid header found at line: 3 in file: " + invalid + " header was: [A"));
}

TEST(FileMode, ReadsTheFileInTextMode) {
  TempTree tree;
  // CR-LF line ends, a NUL that ends its line, and a 0x1A that ends the file
  // before a stray brace.
  const std::string odd = tree.write("odd.dfn", "[A]\r\n{\r\nX=1\0}\r\n}\r\n\x1A{\n"s);
  EXPECT_EQ(dfncheck({odd}), passed(odd));
  // Far more than one read's worth, the fault on the last line.
  std::string large = "[A]\n{\n";
  // The number of the next line, counted from zero: "[A]" is 0 and "{" is 1. With a single entry
  // it would end at 3, the line of the good brace, and the stray one would be on 4, hence lines +
  // 1 below.
  int lines = 2;
  // Grows the text to at least 786432 bytes.
  while (large.size() < 3 * 256 * 1024) {
    large += "NAME=entry number " + std::to_string(lines++) + "\r\n";
  }
  large += "}\n}\n";
  const std::string path = tree.write("large.dfn", large);
  EXPECT_EQ(dfncheck({path}), failed("Section end found before section header at line: " +
                                     std::to_string(lines + 1) + " in file: " + path));
}

TEST(FileMode, CrLfLineEndsGiveTheSameMessages) {
  const std::string path = kFixtures + "/header_in_section_crlf.dfn";
  EXPECT_EQ(dfncheck({path}),
            failed("Section header found while in section or after sectionheader 'Axe' at line "
                   "6 in file: " +
                   path));
}

TEST(FileMode, PathsArePrintedByteForByte) {
  TempTree tree;
  // The name holds a blank and a two-byte UTF-8 character, so quoting, escaping or re-encoding the
  // path would change the line.
  const std::string path = tree.write("with space \xC3\xA4.dfn", "[A]\n{\n}\n");
  EXPECT_EQ(dfncheck({path}), passed(path));
  // Any file that is no directory: a device too.
  const std::string device = testing::kUnderWine ? "NUL" : "/dev/null";
  EXPECT_EQ(dfncheck({device}), passed(device));
  DFN_SKIP_UNDER_WINE("wine makes no symbolic links");
  const std::string link = tree.symlink("link.dfn", path);
  EXPECT_EQ(dfncheck({link}), passed(link));  // the link's own path
}

TEST(FileMode, AFileThatCannotBeOpenedIsAFault) {
  DFN_SKIP_UNDER_WINE("Windows files have no permission bits");
  TempTree tree;
  const std::string path = tree.write("locked.dfn", "[A]\n{\n}\n");
  tree.chmod("locked.dfn", 0);
  RunOptions unprivileged;
  // Mode 0 does not stop root from reading, so the program has to run as another user when the
  // tests run as root.
  unprivileged.user = testing::unprivilegedUser();
  // cat tries the same read first. Its status tells whether the permission bits have an effect
  // here, without relying on dfncheck.
  const ProgramResult probe = testing::runProgram("/bin/cat", {path}, unprivileged);
  // Status 127 with no error text means that cat was never started. A cat that ran and was refused
  // would have written a message.
  if (probe.status == 127 && probe.err.empty()) {
    GTEST_SKIP() << "cannot run a program as an unprivileged user here";
  }
  if (probe.status == 0) {
    GTEST_SKIP() << "permission bits do not stop this user from reading";
  }
  // The message is about opening, not existence: the file can be found, because only its own mode
  // is closed.
  EXPECT_EQ(dfncheck({path}, unprivileged), failed("Can not open file: " + path));
}

TEST(FileMode, ADirectoryThatCannotBeSearchedFailsTheExistenceTest) {
  DFN_SKIP_UNDER_WINE("Windows files have no permission bits");
  TempTree tree;
  const std::string path = tree.write("closed/a.dfn", "[A]\n{\n}\n");
  // With 0700 the owner can still search the directory, so this test needs a different user, which
  // is why it skips without one.
  tree.chmod("closed", 0700);
  RunOptions unprivileged;
  unprivileged.user = testing::unprivilegedUser();
  if (!unprivileged.user) {
    GTEST_SKIP() << "needs root to run a program as a user without access";
  }
  const ProgramResult probe = testing::runProgram("/bin/cat", {path}, unprivileged);
  if (probe.status == 127 && probe.err.empty()) {
    GTEST_SKIP() << "cannot run a program as an unprivileged user here";
  }
  if (probe.status == 0) {
    GTEST_SKIP() << "permission bits do not stop this user from searching";
  }
  // The file is there but cannot be looked up. The result has to be the system's error, not "Does
  // not exist".
  EXPECT_EQ(dfncheck({path}, unprivileged), failed(existsError(EACCES, path)));
}

TEST(FileMode, AReadErrorIsAFault) {
  DFN_SKIP_UNDER_WINE("/proc/self/mem is Linux's");
  // /proc/self/mem opens, and its first read (at offset 0, never mapped)
  // fails with EIO.
  if (::access("/proc/self/mem", R_OK) != 0) {
    GTEST_SKIP() << "/proc/self/mem is not there";
  }
  EXPECT_EQ(dfncheck({"/proc/self/mem"}), failed("Can not read file: /proc/self/mem"));
}

TEST(FileMode, AnOverLongLineIsAFaultAndA2047CharacterLineIsNot) {
  TempTree tree;
  // "NAME=" and 2042 characters make exactly 2047. The CR after them belongs to the line end and
  // must not push the line over the limit.
  const std::string longest =
      tree.write("longest.dfn", "[A]\n{\nNAME=" + std::string(2042, 'n') + "\r\n}\n[B]\n{\n}\n");
  EXPECT_EQ(dfncheck({longest}), passed(longest));
  const std::string after = tree.write("after.dfn", std::string(2047, 'x') + "\n}\n");
  EXPECT_EQ(dfncheck({after}),
            failed("Section end found before section header at line: 1 in file: " + after));
  const std::string tooLong = tree.write("long.dfn", "[A]\n{\n" + std::string(3000, 'z') + "\n}\n");
  EXPECT_EQ(dfncheck({tooLong}),
            failed("Line longer than 2047 characters at line: 2 in file: " + tooLong));
}

TEST(FileMode, AFailedExistenceTestPrintsTheFileSystemError) {
  DFN_SKIP_UNDER_WINE(
      "wine makes no symbolic links, and its paths have no length limit of Linux's");
  TempTree tree;
  // A link to itself and a pair pointing at each other: neither can be resolved, so the lookup
  // ends with ELOOP.
  tree.symlink("loop", "loop");
  tree.symlink("ping", "pong");
  tree.symlink("pong", "ping");
  // 304 characters in one name, above the usual Linux limit of 255.
  const std::string longName = tree.path(std::string(300, 'n') + ".dfn");
  // 5004 characters, above Linux's path limit of 4096, while each name in it stays short. This
  // reaches ENAMETOOLONG through the total length.
  const std::string longPath = "/" + std::string(5000, '/') + "tmp";
  struct Case {
    std::string path;
    int errorNumber;
  };
  const std::vector<Case> table = {
      {tree.path("loop"), ELOOP}, {tree.path("ping"), ELOOP}, {tree.path("loop") + "/a.dfn", ELOOP},
      {longName, ENAMETOOLONG},   {longPath, ENAMETOOLONG},
  };
  for (const Case& c : table) {
    EXPECT_EQ(dfncheck({c.path}), failed(existsError(c.errorNumber, c.path)))
        << c.path.substr(0, 80);
    // A second argument changes nothing, because the run ends at the first path.
    EXPECT_EQ(dfncheck({c.path, "3"}), failed(existsError(c.errorNumber, c.path)))
        << c.path.substr(0, 80);
  }
  // Compares the helper with the literal text, so that a mistake in it cannot agree with the same
  // mistake in the program.
  EXPECT_EQ(existsError(ELOOP, "x"), "exists: Too many levels of symbolic links: \"x\"");
}

TEST(FileMode, TheSuccessLineIsWrittenWhenItIsPrinted) {
  TempTree tree;
  const std::string clean = kFixtures + "/clean.dfn";
  RunOptions toFile;
  toFile.stdoutPath = tree.path("out.txt");
  // Standard output goes to the file, so the captured output is empty even though the run passes.
  EXPECT_EQ(dfncheck({clean}, toFile), (ProgramResult{"", "", 0}));
  EXPECT_EQ(testing::readFile(*toFile.stdoutPath),
            "No syntax errors detected in " + clean + std::string(testing::kLineEnd));

  // A write that fails is noticed, so the line was not left in a buffer.
  DFN_SKIP_UNDER_WINE("/dev/full is Linux's");
  // Every write to /dev/full fails with ENOSPC, which makes the failed write visible in the exit
  // status.
  RunOptions toFullDevice;
  toFullDevice.stdoutPath = "/dev/full";
  EXPECT_EQ(dfncheck({clean}, toFullDevice),
            failed("Can not write output: " + std::string(std::strerror(ENOSPC))));
  // A faulty file writes nothing to standard output, so the full device plays no part and the
  // section fault is reported as usual.
  const std::string faulty = tree.write("faulty.dfn", "}\n");
  EXPECT_EQ(dfncheck({faulty}, toFullDevice),
            failed("Section end found before section header at line: 0 in file: " + faulty));
}

}  // namespace
}  // namespace dfn

// Standard output that cannot be written, broken pipes and exhausted memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/output.h"
#include "faults/fault_fixtures.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

// The runs whose output goes somewhere it cannot be written: the file-mode
// success line, the progress lines of both directory modes, and the dump.
struct OutputCase {
  const char* name;
  bool dump;
  std::vector<std::string> arguments;  // "@" stands for the data directory
};

const std::vector<OutputCase>& outputCases() {
  static const std::vector<OutputCase> cases = {
      {"dfncheck, file mode", false, {"@/items/main.dfn"}},
      {"dfncheck, one category", false, {"@", "0"}},
      {"dfncheck, all categories", false, {"@"}},
      {"dfndump, file mode", true, {"@/items/main.dfn"}},
      {"dfndump, one category", true, {"@", "0"}},
      {"dfndump, all categories", true, {"@"}},
  };
  return cases;
}

std::vector<std::string> argumentsFor(const OutputCase& output, const std::string& data) {
  std::vector<std::string> arguments = output.arguments;
  if (arguments[0].front() == '@') {
    arguments[0] = data + arguments[0].substr(1);
  }
  return arguments;
}

const std::string& programFor(const OutputCase& output) {
  return output.dump ? dfndumpPath() : dfncheckPath();
}

TEST(OutputFailures, AFullDeviceIsReportedWithStatusOne) {
  const TempTree tree;
  const std::string data = writeCleanDataDirectory(tree, "data");
  RunOptions toFullDevice;
  toFullDevice.stdoutPath = "/dev/full";
  for (const OutputCase& output : outputCases()) {
    SCOPED_TRACE(output.name);
    EXPECT_EQ(runProgram(programFor(output), argumentsFor(output, data), toFullDevice),
              (ProgramResult{"", "Can not write output: No space left on device\n", 1}));
  }
}

// With descriptor 1 closed, the first file the program opens gets it; that
// file is open for reading only, so output still fails the same way.
TEST(OutputFailures, AClosedStandardOutputIsReportedWithStatusOne) {
  const TempTree tree;
  const std::string data = writeCleanDataDirectory(tree, "data");
  RunOptions closed;
  closed.closeStdout = true;
  for (const OutputCase& output : outputCases()) {
    SCOPED_TRACE(output.name);
    EXPECT_EQ(runProgram(programFor(output), argumentsFor(output, data), closed),
              (ProgramResult{"", "Can not write output: Bad file descriptor\n", 1}));
  }
}

TEST(OutputFailures, TheFirstFaultIsTheOneReported) {
  const TempTree tree;
  const std::string data = writeCleanDataDirectory(tree, "data");
  tree.write("data/npc/bad.dfn", "{\n");
  RunOptions toFullDevice;
  toFullDevice.stdoutPath = "/dev/full";
  // dfncheck fails on its first progress line, before the fault is reached.
  EXPECT_EQ(runProgram(dfncheckPath(), {data}, toFullDevice),
            (ProgramResult{"", "Can not write output: No space left on device\n", 1}));
  // dfndump holds category 0's lines in its buffer when category 1's fault
  // comes; the fault is what ends the run.
  EXPECT_EQ(runProgram(dfndumpPath(), {data}, toFullDevice),
            (ProgramResult{"",
                           "Section start found before section header at line: 0 in file: " + data +
                               "/npc/bad.dfn\n",
                           1}));
}

// $0 runs with its standard output on a pipe whose reader has already gone:
// `wait` returns once the process substitution has ended.
constexpr std::string_view kReaderGone = R"(exec 3> >(:); wait $!; exec "$0" "$@" >&3)";

TEST(BrokenPipes, EndTheRunQuietly) {
  const TempTree tree;
  const std::string data = writeCleanDataDirectory(tree, "data");
  for (const OutputCase& output : outputCases()) {
    SCOPED_TRACE(output.name);
    // As for any Unix tool, SIGPIPE ends the program: 128 + 13.
    EXPECT_EQ(runInBash(kReaderGone, programFor(output), argumentsFor(output, data)),
              (ProgramResult{"", "", 141}));
    // With SIGPIPE ignored the write fails with EPIPE: no message, since the
    // reader chose to stop reading, but status 1, since the output was cut.
    RunOptions sigpipeIgnored;
    sigpipeIgnored.ignoreSigpipe = true;
    EXPECT_EQ(
        runInBash(kReaderGone, programFor(output), argumentsFor(output, data), sigpipeIgnored),
        (ProgramResult{"", "", 1}));
  }
}

std::string numberedSection(int number) { return "[S" + sixDigits(number) + "]\n{\n}\n"; }

TEST(BrokenPipes, ADumpReadByHeadEndsQuietly) {
  const TempTree tree;
  // Megabytes of dump, far more than the pipe and head's one read take in.
  std::string sections;
  for (int number = 0; number < 20000; ++number) {
    sections += numberedSection(number);
  }
  tree.write("data/items/many.dfn", sections);
  const std::string script = R"("$0" "$1" 0 | head -n 1 >/dev/null; echo "${PIPESTATUS[0]}")";
  EXPECT_EQ(runInBash(script, dfndumpPath(), {tree.path("data")}), (ProgramResult{"141\n", "", 0}));
  RunOptions sigpipeIgnored;
  sigpipeIgnored.ignoreSigpipe = true;
  EXPECT_EQ(runInBash(script, dfndumpPath(), {tree.path("data")}, sigpipeIgnored),
            (ProgramResult{"1\n", "", 0}));
}

// A reader that pauses and then reads slowly leaves a non-blocking pipe full:
// each program waits until the pipe takes more and writes the rest, so that
// the output is whole and the run succeeds as on a blocking pipe.
TEST(SlowReaders, OfANonBlockingPipeGetTheWholeOutput) {
  const TempTree tree;
  const std::string data = writeCleanDataDirectory(tree, "data");
  std::string sections;
  for (int number = 0; number < 3000; ++number) {
    sections += numberedSection(number);
  }
  tree.write("data/items/many.dfn", sections);
  RunOptions slow;
  slow.slowNonBlockingReader = true;
  for (const OutputCase& output : outputCases()) {
    SCOPED_TRACE(output.name);
    const ProgramResult expected = runProgram(programFor(output), argumentsFor(output, data));
    ASSERT_EQ(expected.status, 0) << expected.err;
    EXPECT_EQ(runProgram(programFor(output), argumentsFor(output, data), slow), expected);
  }
}

// A fault line longer than the pipe takes is written in parts: the first
// write comes up short inside the message, the rest follows once the reader
// has made room, the line end last.
TEST(SlowReaders, OfANonBlockingPipeGetTheWholeFaultLine) {
  const TempTree tree;
  std::string relative = "data/";
  while (relative.size() < 3000) {
    relative += "./";
  }
  relative += "long.dfn";
  const std::string header = "[" + std::string(2000, 'h');
  const std::string path = tree.write(relative, header + "\n");
  const std::string fault =
      "Invalid header found at line: 0 in file: " + path + " header was: " + header + "\n";
  ASSERT_GT(fault.size(), 4096U);
  RunOptions slow;
  slow.slowNonBlockingReader = true;
  for (const std::string& program : {dfncheckPath(), dfndumpPath()}) {
    EXPECT_EQ(runProgram(program, {path}, slow), (ProgramResult{"", fault, 1})) << program;
  }
}

// Standard output is closed at the end and the close is checked: a close
// that fails gives its error number.
TEST(ClosingTheOutput, GivesTheErrorOfAFailedClose) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  EXPECT_EQ(closeOutput(ends[1]), 0);  // the reader having gone does not matter here
  EXPECT_EQ(closeOutput(ends[1]), EBADF);
}

// A run with descriptor 1 closed that writes nothing there (json puts no
// success line on standard output) opens its file as descriptor 1 and
// closes it: the close at the end fails. A clean run then fails with the
// write fault in the run's format; after a faulty one, that fault stays the
// only line.
TEST(ClosingTheOutput, AFailedCloseFailsACleanRunInItsFormat) {
  const TempTree tree;
  const std::string clean = tree.write("ok.dfn", "[A]\n{\n}\n");
  const std::string faulty = tree.write("bad.dfn", "{\n");
  const std::string empty = tree.write("empty.dfn", "");  // no records to dump
  RunOptions closed;
  closed.closeStdout = true;
  EXPECT_EQ(runProgram(dfncheckPath(), {"--format=json", clean}, closed),
            (ProgramResult{"",
                           R"({"path":null,"line":null,"column":null,"code":"cannot-write-output",)"
                           R"("message":"Can not write output: Bad file descriptor"})"
                           "\n",
                           1}));
  EXPECT_EQ(runProgram(dfncheckPath(), {"--quiet", clean}, closed),
            (ProgramResult{"", "Can not write output: Bad file descriptor\n", 1}));
  EXPECT_EQ(runProgram(dfndumpPath(), {"--format=gnu", empty}, closed),
            (ProgramResult{"", "dfndump: error: Can not write output: Bad file descriptor\n", 1}));
  EXPECT_EQ(
      runProgram(dfncheckPath(), {"--quiet", faulty}, closed),
      (ProgramResult{
          "", "Section start found before section header at line: 0 in file: " + faulty + "\n",
          1}));
}

// Room for the program and its buffers, not for the records of the fixture.
constexpr rlim_t kTightAddressSpace = 64 * kMiB;

TEST(ExhaustedMemory, EndsTheRunWithOutOfMemory) {
  if (!kAddressSpaceLimits) {
    GTEST_SKIP() << kNoAddressSpaceLimits;
  }
  const TempTree tree;
  // A million sections to keep: some hundreds of mebibytes of records.
  std::string sections;
  for (int number = 0; number < 1000000; ++number) {
    sections += numberedSection(number);
  }
  const std::string path = tree.write("data/items/many.dfn", sections);
  RunOptions tight;
  tight.limits.emplace_back(RLIMIT_AS, kTightAddressSpace);
  const ProgramResult outOfMemory{"", "Out of memory\n", 1};
  EXPECT_EQ(runProgram(dfncheckPath(), {path}, tight), outOfMemory);
  EXPECT_EQ(runProgram(dfndumpPath(), {path}, tight), outOfMemory);
  EXPECT_EQ(runProgram(dfncheckPath(), {tree.path("data"), "0"}, tight),
            (ProgramResult{"Checking category: 0\n", "Out of memory\n", 1}));
  EXPECT_EQ(runProgram(dfndumpPath(), {tree.path("data")}, tight),
            (ProgramResult{"", "Out of memory\n", 1}));
}

}  // namespace
}  // namespace dfn::testing

// Runs a built program as a child process and captures what it writes.
#ifndef DFN_TESTS_SUPPORT_RUN_PROGRAM_H
#define DFN_TESTS_SUPPORT_RUN_PROGRAM_H

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/types.h>
#endif

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace dfn::testing {

#if defined(_WIN32)
// Windows has neither users by number nor resource limits: the options that
// name them are never set there (unprivilegedUser() gives nothing).
using uid_t = unsigned;
using rlim_t = unsigned long long;
#endif

// The Windows build runs its tests under wine, and a test that cannot work
// there skips, its reason naming wine.
#if defined(_WIN32)
inline constexpr bool kUnderWine = true;
#else
inline constexpr bool kUnderWine = false;
#endif
// In a test body: skips the test under wine, `reason` saying why.
#define DFN_SKIP_UNDER_WINE(reason)             \
  if constexpr (::dfn::testing::kUnderWine) {   \
    GTEST_SKIP() << "under wine: " << (reason); \
  }

struct ProgramResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended it

  bool operator==(const ProgramResult&) const = default;
};

// Shows a run's three parts, escaped, when an expectation about it fails.
void PrintTo(const ProgramResult& result, std::ostream* out);

struct RunOptions {
  std::string workingDirectory;                // empty: the test's own
  std::optional<uid_t> user;                   // run as this user and group
  std::vector<std::pair<int, rlim_t>> limits;  // setrlimit(resource, value)
  std::optional<std::string> stdinPath;        // read stdin from this file (else it is empty)
  std::optional<std::string> stdoutPath;       // write stdout to this file instead (e.g. /dev/full)
  bool closeStdout = false;                    // start with standard output closed
  bool readerGoesAway = false;                 // stdout a pipe whose reader closes at once
  bool ignoreSigpipe = false;
  // Standard output and error on pipes of one page that the program finds
  // non-blocking, as some launchers leave them, read by a reader that first
  // pauses, then takes small reads with pauses between them: the program's
  // writes come up short and find the pipe full.
  bool slowNonBlockingReader = false;
  // Environment variables set for the program (the rest is inherited).
  std::vector<std::pair<std::string, std::string>> environment;
};

// `result` with the line ends the programs write on Linux: on Windows every
// line they write ends in CR LF, but dfndump's records, which end in LF. A
// stream whose every LF follows a CR loses those CRs; standard error, and
// standard output unless it may hold records, must be such a stream: where
// one is not, the result is left as it is, so that it fails a comparison
// with the Linux lines. Elsewhere `result` is returned as it is.
ProgramResult withLinuxLineEnds(ProgramResult result, bool stdoutMayHoldRecords = false);

// Runs `program` with `arguments` (not including its name) and waits for it.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const RunOptions& options = {});

// The built programs under test (on Windows as paths with a drive letter).
const std::string& dfncheckPath();
const std::string& dfndumpPath();

// The user to run a program as so that permission bits apply: nobody (65534)
// when the tests run as root, nothing (run as is) otherwise.
std::optional<uid_t> unprivilegedUser();

}  // namespace dfn::testing

#endif  // DFN_TESTS_SUPPORT_RUN_PROGRAM_H

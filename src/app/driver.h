// The command-line driver shared by the front ends.
//
// The driver reads the command line, chooses the mode, runs the checks and
// decides the exit status; a front end supplies only its printing. Every fault
// is one line, on standard error in the text and gnu formats; the first ends
// the run with status 1, or, with --all, the run goes on and ends with status
// 1 if there was any.
#ifndef DFN_APP_DRIVER_H
#define DFN_APP_DRIVER_H

#include <string_view>

#include "app/options.h"
#include "dfn/records.h"

namespace dfn {

class Executor;

// What a front end shows of a run besides its fault line. Each call may raise
// OutputError when the output cannot be written.
class Reporter {
 public:
  virtual ~Reporter() = default;
  Reporter() = default;
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;
  Reporter(Reporter&&) = delete;
  Reporter& operator=(Reporter&&) = delete;

  // Before a category is checked ("Checking items...", "Checking category: 7").
  virtual void progress(std::string_view line) = 0;
  // After the file or a category has been checked without fault, or with
  // --all after each one checked, whatever its faults: the context holds
  // what the reading loaded.
  virtual void checked(const CheckContext& context) = 0;
  // The run found no fault.
  virtual void success(std::string_view line) = 0;
  // The run ends: write out whatever is still buffered.
  virtual void finish() = 0;
  // A fault line of the json format: where the program writes it.
  virtual void jsonFault(std::string_view line) = 0;
  // Before the first check, the run's threads, for a reporter that does work
  // of its own on threads (dfndump's, which writes each store on several),
  // so that a run keeps one set of them. The executor outlives every check
  // and is not used after the run.
  virtual void useThreads(Executor& /*executor*/) {}
};

// What a run does with standard output at its end. A program closes it and
// checks the close: a file system may report a failed write only then, and
// a run without fault then fails with the write fault, in the run's format.
// A host that goes on writing there keeps it open.
enum class OutputAtEnd { Kept, Closed };

// Runs the command line `argv` (`argc` words, the program's name first) of
// `program` and returns the exit status: 0 for no fault, 1 for any. The
// constant tables are built by the compiler, so nothing needs setting up first.
int runCommandLine(int argc, const char* const* argv, const Program& program, Reporter& reporter,
                   OutputAtEnd atEnd = OutputAtEnd::Kept) noexcept;

}  // namespace dfn

#endif  // DFN_APP_DRIVER_H

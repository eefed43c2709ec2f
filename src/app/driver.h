// The command-line driver shared by the front ends.
//
// The driver reads the command line, chooses the mode, runs the checks and
// decides the exit status; a front end supplies only its printing. Every fault
// of a run ends it as one line on standard error and status 1.
#ifndef DFN_APP_DRIVER_H
#define DFN_APP_DRIVER_H

#include <string_view>

#include "dfn/records.h"

namespace dfn {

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
  // After the file or a category has been checked without fault.
  virtual void checked(const CheckContext& context) = 0;
  // The run found no fault.
  virtual void success(std::string_view line) = 0;
  // The run ends: write out whatever is still buffered.
  virtual void finish() = 0;
};

// Runs the command line `argv` (`argc` words, the program's name first) and
// returns the exit status: 0 for no fault, 1 for any. The constant tables are
// built by the compiler, so nothing needs setting up first.
int runCommandLine(int argc, const char* const* argv, Reporter& reporter) noexcept;

}  // namespace dfn

#endif  // DFN_APP_DRIVER_H

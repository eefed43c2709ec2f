// What a program does before it reads its command line, on the system it
// runs on, and the command line as the driver reads it.
//
// On Windows the standard streams are switched to binary mode (the programs
// write their own line ends, and dfndump's records must reach a file or
// pipe byte for byte), a crash ends the program with a failing status
// instead of waiting for a debugger, and the arguments are the command line's
// UTF-16 texts written as UTF-8. Elsewhere the arguments are passed on as
// they came, and where the C library is GNU's, its heap grows in large
// steps (see program_start_posix.cc). Nothing raises but std::bad_alloc.
#ifndef DFN_APP_PROGRAM_START_H
#define DFN_APP_PROGRAM_START_H

#include <optional>
#include <string>
#include <vector>

#include "app/output.h"

namespace dfn {

class ProgramStart {
 public:
  ProgramStart(int argc, char** argv);

  int argc() const { return argc_; }
  // argc() texts, then a null pointer; valid while this object lives.
  const char* const* argv() const { return argv_; }
  // The message for an argument that cannot be written as UTF-8, if any.
  const std::optional<std::string>& fault() const { return fault_; }

  // `program`'s status on these arguments; when one cannot be written as
  // UTF-8, its message on the error stream and 1, without running it.
  int run(int (*program)(int argc, const char* const* argv)) const {
    if (fault_) {
      writeErrorLine(*fault_);
      return 1;
    }
    return program(argc_, argv_);
  }

 private:
  int argc_;
  const char* const* argv_;
  std::vector<std::string> texts_;  // on Windows, what argv_ points into
  std::vector<const char*> pointers_;
  std::optional<std::string> fault_;
};

}  // namespace dfn

#endif  // DFN_APP_PROGRAM_START_H

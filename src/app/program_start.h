// What a program does before it reads its command line, on the system it
// runs on, and the command line as the driver reads it.
//
// On Windows the standard streams are switched to binary mode (the programs
// write their own line ends, and dfndump's records must reach a file or
// pipe byte for byte), a crash ends the program with a failing status
// instead of waiting for a debugger, and the arguments are the command line's
// UTF-16 texts written as UTF-8. Elsewhere the arguments are passed on as
// they came. Nothing raises but std::bad_alloc.
#ifndef DFN_APP_PROGRAM_START_H
#define DFN_APP_PROGRAM_START_H

#include <optional>
#include <string>
#include <vector>

namespace dfn {

class ProgramStart {
 public:
  ProgramStart(int argc, char** argv);

  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  // argc() texts, then a null pointer; valid while this object lives.
  const char* const* argv() const { return pointers_.data(); }
  // The message for an argument that cannot be written as UTF-8, if any.
  const std::optional<std::string>& fault() const { return fault_; }

  // `program`'s status on these arguments; when one cannot be written as
  // UTF-8, its message on the error stream and 1, without running it.
  int run(int (*program)(int argc, const char* const* argv)) const;

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
  std::optional<std::string> fault_;
};

}  // namespace dfn

#endif  // DFN_APP_PROGRAM_START_H

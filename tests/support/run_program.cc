#include "support/run_program.h"

#include <gtest/gtest.h>

namespace dfn::testing {

void PrintTo(const ProgramResult& result, std::ostream* out) {
  *out << "{out: " << ::testing::PrintToString(result.out)
       << ", err: " << ::testing::PrintToString(result.err) << ", status: " << result.status << "}";
}

// runProgram, the program paths and unprivilegedUser are the system's:
// run_program_posix.cc, run_program_windows.cc.

}  // namespace dfn::testing

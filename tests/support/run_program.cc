#include "support/run_program.h"

#include <gtest/gtest.h>

namespace dfn::testing {

void PrintTo(const ProgramResult& result, std::ostream* out) {
  *out << "{out: " << ::testing::PrintToString(result.out)
       << ", err: " << ::testing::PrintToString(result.err) << ", status: " << result.status << "}";
}

namespace {

// `text` without the CR of each CR LF, when every LF in it follows a CR.
bool dropCrOfEveryLineEnd(std::string& text) {
  std::string lines;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      continue;
    }
    if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) {
      return false;
    }
    lines += text[at];
  }
  text = lines;
  return true;
}

}  // namespace

ProgramResult withLinuxLineEnds(ProgramResult result, bool stdoutMayHoldRecords) {
  if (!kUnderWine) {
    return result;
  }
  ProgramResult lines = result;
  if (!dropCrOfEveryLineEnd(lines.err) ||
      (!dropCrOfEveryLineEnd(lines.out) && !stdoutMayHoldRecords)) {
    return result;
  }
  return lines;
}

// runProgram, the program paths and unprivilegedUser are the system's:
// run_program_posix.cc, run_program_windows.cc.

}  // namespace dfn::testing

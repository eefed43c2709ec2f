// dfn_crash: starts as the programs start, then runs an illegal instruction,
// so that a test sees how a crash ends a program. (Under wine a write to
// address 0 did not fault when this was written.)
#include <cstdio>

#include "app/program_start.h"

namespace {

int crash(int argc, const char* const* /*argv*/) {
  if (argc > 0) {
    __builtin_trap();
  }
  std::puts("not crashed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return dfn::ProgramStart(argc, argv).run(crash); }

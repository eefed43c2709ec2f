#include "app/program_start.h"

#include "app/output.h"

namespace dfn {

ProgramStart::ProgramStart(int argc, char** argv) : pointers_(argv, argv + argc) {
  pointers_.push_back(nullptr);
}

int ProgramStart::run(int (*program)(int argc, const char* const* argv)) const {
  if (fault_) {
    writeErrorLine(*fault_);
    return 1;
  }
  return program(argc_, argv_);
}

}  // namespace dfn

// dfncheck: checks a script file or a data directory and prints the verdict.
#include "app/program_start.h"
#include "app/programs.h"

int main(int argc, char** argv) {
  return dfn::ProgramStart(argc, argv).run([](int count, const char* const* words) noexcept {
    return dfn::runDfncheck(count, words, dfn::OutputAtEnd::Closed);
  });
}

// dfncheck: checks a script file or a data directory and prints the verdict.
#include <unistd.h>

#include "app/output.h"
#include "app/program_start.h"
#include "app/programs.h"

// Standard output is closed and checked at the end: a file system may report
// a failed write only then.
int main(int argc, char** argv) {
  return dfn::closeOutput(STDOUT_FILENO, dfn::ProgramStart(argc, argv).run(dfn::runDfncheck));
}

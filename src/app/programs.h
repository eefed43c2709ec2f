// The two programs as functions of their command line.
//
// Each program's main() is one call of its function, which closes standard
// output at its end; a host that runs the programs inside its own process
// (the WebAssembly module) calls them the same way but keeps the output
// open. Each writes to standard output and standard error as the program
// does and returns its exit status; nothing of one call outlives it.
#ifndef DFN_APP_PROGRAMS_H
#define DFN_APP_PROGRAMS_H

#include "app/driver.h"

namespace dfn {

// dfncheck: the progress and success lines, each flushed as it is written.
int runDfncheck(int argc, const char* const* argv, OutputAtEnd atEnd = OutputAtEnd::Kept) noexcept;

// dfndump: one JSON line per loaded section after each check.
int runDfndump(int argc, const char* const* argv, OutputAtEnd atEnd = OutputAtEnd::Kept) noexcept;

}  // namespace dfn

#endif  // DFN_APP_PROGRAMS_H

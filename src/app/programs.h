// The two programs as functions of their command line.
//
// Each program's main() is one call of its function; a host that runs the
// programs inside its own process (the WebAssembly module) calls them the
// same way. Each writes to standard output and standard error as the program
// does and returns its exit status; nothing of one call outlives it.
#ifndef DFN_APP_PROGRAMS_H
#define DFN_APP_PROGRAMS_H

namespace dfn {

// dfncheck: the progress and success lines, each flushed as it is written.
int runDfncheck(int argc, const char* const* argv) noexcept;

// dfndump: one JSON line per loaded section after each check.
int runDfndump(int argc, const char* const* argv) noexcept;

}  // namespace dfn

#endif  // DFN_APP_PROGRAMS_H

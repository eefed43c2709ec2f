// dfnls: the language server, speaking the protocol on standard input and
// output and logging on standard error.
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "app/program_start.h"
#include "lsp/server.h"

namespace {

int runDfnls(int argc, const char* const* argv) {
  // Clients start servers with --stdio; it is the only transport.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stdio") != 0) {
      static constexpr char kUsage[] = "Usage: dfnls [--stdio]\n";
      (void)!::write(STDERR_FILENO, kUsage, sizeof kUsage - 1);
      return 1;
    }
  }
#if defined(SIGPIPE)
  // A client that has gone shows as a failed write, not as a signal.
  (void)std::signal(SIGPIPE, SIG_IGN);
#endif
  dfn::lsp::FdInput input(STDIN_FILENO);
  dfn::lsp::FdOutput messages(STDOUT_FILENO);
  dfn::lsp::FdOutput log(STDERR_FILENO);
  return dfn::lsp::runServer(input, messages, log);
}

}  // namespace

// On Windows the streams are in binary mode from the start: the framing
// counts bytes, which text mode would change.
int main(int argc, char** argv) { return dfn::ProgramStart(argc, argv).run(runDfnls); }

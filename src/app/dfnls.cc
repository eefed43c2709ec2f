// dfnls: the language server, speaking the protocol on standard input and
// output and logging on standard error.
#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>

#include "app/program_start.h"
#include "lsp/server.h"

namespace {

constexpr char kHelp[] =
    "Usage: dfnls [OPTION]...\n"
    "The language server of script definition files: speaks the Language Server\n"
    "Protocol (JSON-RPC with Content-Length framing) on standard input and output\n"
    "and logs on standard error. An editor starts it; see dfnls(1).\n"
    "\n"
    "      --stdio    talk on standard input and output (the only transport)\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

// Writes all of `text` to `fd`; the exit status: 0, or 1 when it failed.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const auto count = ::write(fd, text.data(), text.size());
    if (count <= 0) {
      return 1;
    }
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return 0;
}

int runDfnls(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-h" || argument == "--help") {
      return writeAll(STDOUT_FILENO, kHelp);
    }
    if (argument == "-V" || argument == "--version") {
      return writeAll(STDOUT_FILENO, "dfnls " DFN_VERSION "\n");
    }
    if (argument != "--stdio") {
      (void)writeAll(STDERR_FILENO,
                     "Unknown option: " + std::string(argument) + " (see dfnls --help)\n");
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

/*
 * Runs dfnls as a forked child, with pipes on its standard input and output and a temporary file
 * on its standard error. The constructor keeps the client's two pipe ends and the pid, which the
 * other methods work on. An exit status is stored in status_ once wait() has reaped the child, and
 * the destructor kills the child only while status_ is empty.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "lsp/lsp_client.h"

namespace dfn::testing {

const std::string& dfnlsPath() {
  static const std::string path = DFN_DFNLS_PATH;
  return path;
}

LspClient::LspClient(const std::vector<std::string>& arguments) {
  // mkstemp writes the chosen name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/dfnls-log-XXXXXX";
  const int logFd = ::mkstemp(pattern);
  if (logFd < 0) {
    throw std::runtime_error("mkstemp failed");
  }
  logPath_ = pattern;
  int in[2];
  int out[2];
  // Close-on-exec keeps the original pipe ends out of dfnls, while the dup2 copies survive.
  // Otherwise dfnls would hold the write end of its own input and never see it end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> words{dfnlsPath()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must not change from here on.
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
        ::dup2(logFd, STDERR_FILENO) < 0) {
      // _exit skips the exit handlers and stream buffers copied from the test process.
      _exit(127);
    }
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(logFd);
  ::close(in[0]);
  ::close(out[1]);
  toServer_ = in[1];
  fromServer_ = out[0];
  ::signal(SIGPIPE, SIG_IGN);
}

LspClient::~LspClient() {
  closeInput();
  if (fromServer_ >= 0) {
    ::close(fromServer_);
  }
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ::unlink(logPath_.c_str());
}

void LspClient::sendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(toServer_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      // SIGPIPE is ignored since the constructor, so writing to a server that has ended lands here
      // instead of killing the test.
      throw std::runtime_error("cannot write to dfnls");
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

bool LspClient::readSome(std::chrono::milliseconds timeout) {
  for (;;) {
    pollfd ready{fromServer_, POLLIN, 0};
    const int count = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return false;
    }
    char chunk[65536];
    const ssize_t got = ::read(fromServer_, chunk, sizeof chunk);
    // Zero means that the server's output has ended; poll reports the hang-up as ready.
    if (got <= 0) {
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
}

void LspClient::closeInput() {
  if (toServer_ >= 0) {
    ::close(toServer_);
    toServer_ = -1;
  }
}

int LspClient::wait() {
  if (!status_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        throw std::runtime_error("waitpid failed");
      }
    }
    // Death by a signal is given as a shell gives it: SIGKILL, 9, becomes 137. The value is kept
    // because a child can be reaped only once.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return *status_;
}

}  // namespace dfn::testing

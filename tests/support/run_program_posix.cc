/*
 * Runs a program with fork and execve, gathers its output and error text through two pipes and
 * folds the way it ended into one status number. The argument and environment arrays, and any copy
 * of the program, are prepared before the fork. The child then redirects its streams, applies
 * limits and user, and starts the program, while the parent drains both pipes before it waits.
 */
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/run_program.h"

namespace dfn::testing {
namespace {

// _exit runs no destructors of statics and flushes no inherited stdio buffers: with exit, a failed
// child would delete the parent's program copies. The caller sees this as status 127.
[[noreturn]] void childFail() { _exit(127); }

// The build tree may lie below a folder that other users cannot enter (a
// clone in a private temporary folder): a program run as another user is
// run from a copy in a folder everyone may enter, made once per program.
const std::string& copyForEveryone(const std::string& program) {
  static std::map<std::string, std::string> copies;
  const auto known = copies.find(program);
  if (known != copies.end()) {
    return known->second;
  }
  std::string pattern = "/tmp/dfn-programs-XXXXXX";
  // mkdtemp fills in the X's in place and creates the folder with mode 0700, so the chmod is what
  // lets other users in.
  if (::mkdtemp(pattern.data()) == nullptr || ::chmod(pattern.c_str(), 0755) != 0) {
    throw std::runtime_error("cannot make a folder for program copies");
  }
  namespace fs = std::filesystem;
  const std::string copy = pattern + "/" + fs::path(program).filename().string();
  fs::copy_file(program, copy);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // Removed when the test program ends.
  static const struct Cleanup {
    // `cleanup` is constructed after `copies` and so destroyed before it: the map is still intact
    // here.
    ~Cleanup() {
      std::error_code error;
      for (const auto& [original, path] : copies) {
        fs::remove_all(fs::path(path).parent_path(), error);
      }
    }
  } cleanup;
  // A std::map never moves its elements, so the returned reference stays good when more copies are
  // added.
  return copies.emplace(program, copy).first->second;
}

constexpr std::size_t kSlowReadSize = 512;

// The slow reader's pauses: a long one before the first read, so that the
// pipes fill up, and short ones between reads.
void pauseReading(bool first) { ::usleep(first ? 200000 : 500); }

// Waits on both pipes at once, so that the program cannot block on one full pipe while the parent
// reads the other. It closes the descriptors it is given.
void readBoth(int outFd, int errFd, std::string& out, std::string& err, bool slow) {
  std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
  std::array<char, 65536> buffer{};
  const std::size_t readSize = slow ? kSlowReadSize : buffer.size();
  if (slow) {
    pauseReading(true);
  }
  // A descriptor of -1 is not counted and poll skips it: with readerGoesAway the count starts at
  // 1.
  int open = 0;
  for (const pollfd& fd : fds) {
    open += fd.fd >= 0 ? 1 : 0;
  }
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("poll failed");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hang-up without data also sets revents; the read below then returns 0 and the pipe is
      // retired.
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      if (slow) {
        pauseReading(false);
      }
      const ssize_t count = ::read(fds[i].fd, buffer.data(), readSize);
      if (count > 0) {
        (i == 0 ? out : err).append(buffer.data(), static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const RunOptions& options) {
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps these descriptors out of the program, while the copies dup2 makes lack the
  // flag and survive. A program that kept a read end of its own output would never notice that its
  // reader had gone.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.slowNonBlockingReader) {
    for (const int writeEnd : {outPipe[1], errPipe[1]}) {
      // O_NONBLOCK belongs to the open pipe end, not the descriptor number, so the program finds
      // it set on the dup2 copies too.
      if (::fcntl(writeEnd, F_SETPIPE_SZ, 4096) < 0 ||
          ::fcntl(writeEnd, F_SETFL, ::fcntl(writeEnd, F_GETFL) | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make a small non-blocking pipe");
      }
    }
  }
  const std::string& executable = options.user ? copyForEveryone(program) : program;
  // argv[0] stays the original path even when a copy is executed.
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argvText) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  // The environment is made here: the child may only make async-signal-safe
  // calls before it starts the program.
  std::vector<std::string> environmentText;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text = *variable;
    const bool replaced = std::any_of(
        options.environment.begin(), options.environment.end(), [&](const auto& setting) {
          // The character after the name must be '=': a setting for LANG replaces LANG=C but
          // leaves LANGUAGE=en alone.
          return text.size() > setting.first.size() && text.starts_with(setting.first) &&
                 text[setting.first.size()] == '=';
        });
    if (!replaced) {
      environmentText.emplace_back(text);
    }
  }
  for (const auto& [name, value] : options.environment) {
    environmentText.push_back(name + "=" + value);
  }
  // These pointers lead into environmentText, so they are taken only once that vector has stopped
  // growing.
  std::vector<char*> environment;
  for (std::string& text : environmentText) {
    environment.push_back(text.data());
  }
  environment.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    const int devNull = ::open(options.stdinPath.value_or("/dev/null").c_str(), O_RDONLY);
    if (devNull < 0 || ::dup2(devNull, STDIN_FILENO) < 0) {
      childFail();
    }
    if (options.closeStdout) {
      ::close(STDOUT_FILENO);
    } else if (options.stdoutPath) {
      const int fd = ::open(options.stdoutPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
        childFail();
      }
    } else if (::dup2(outPipe[1], STDOUT_FILENO) < 0) {
      childFail();
    }
    if (::dup2(errPipe[1], STDERR_FILENO) < 0) {
      childFail();
    }
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
      childFail();
    }
    // Limits come after the opens, which a low descriptor limit could make fail, and before the
    // change of user, since raising a hard limit needs privilege.
    for (const auto& [resource, value] : options.limits) {
      const rlimit limit{value, value};
      if (::setrlimit(resource, &limit) != 0) {
        childFail();
      }
    }
    ::signal(SIGPIPE, options.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    if (options.user) {
      const gid_t group = *options.user;
      // The user goes last: once root is given up, the two group calls would be refused.
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*options.user) != 0) {
        childFail();
      }
    }
    ::execve(executable.c_str(), argv.data(), environment.data());
    // Reached only when execve failed.
    childFail();
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (options.readerGoesAway) {
    ::close(outPipe[0]);
    outPipe[0] = -1;
  }
  ProgramResult result;
  // The pipes end only when no write end is left, hence the closes above. Waiting before reading
  // could hang on a program stuck writing to a full pipe.
  readBoth(outPipe[0], errPipe[0], result.out, result.err, options.slowNonBlockingReader);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  // Exit status 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

const std::string& dfncheckPath() {
  static const std::string path = DFN_DFNCHECK_PATH;
  return path;
}

const std::string& dfndumpPath() {
  static const std::string path = DFN_DFNDUMP_PATH;
  return path;
}

std::optional<uid_t> unprivilegedUser() {
  if (::geteuid() != 0) {
    return std::nullopt;
  }
  return uid_t{65534};
}

}  // namespace dfn::testing

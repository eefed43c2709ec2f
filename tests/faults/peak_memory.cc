// dfn_peak_memory REPORT PROGRAM [ARGUMENT...]: runs PROGRAM with this
// process's standard streams, limits and signals, writes its peak resident set
// size in KiB to the file REPORT, and exits with its status (128 + the signal
// that ended it, if one did).
//
// A program started straight from a test inherits the test's resident pages
// until it execs, and those count towards its peak; started from this small
// process, the peak is the program's own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: dfn_peak_memory REPORT PROGRAM [ARGUMENT...]\n", stderr);
    return 125;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    return 125;
  }
  if (pid == 0) {
    ::execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      return 125;
    }
  }
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr || std::fprintf(report, "%ld\n", usage.ru_maxrss) < 0 ||
      std::fclose(report) != 0) {
    return 125;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

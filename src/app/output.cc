#include "app/output.h"

#if defined(_WIN32)
#include <io.h>
#include <stdlib.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/uio.h>
#endif
#include <unistd.h>

#include <cerrno>

#include "script/faults.h"

namespace dfn {
namespace {

// Whether a write that failed with `error` may be tried again: it was
// interrupted, or `fd` is non-blocking (as some launchers and editors leave
// it) and was full, in which case this waits until it takes more.
bool mayWriteAgain(int fd, int error) {
  if (error == EINTR) {
    return true;
  }
#if defined(_WIN32)
  static_cast<void>(fd);  // the C runtime's descriptors are never non-blocking
  return false;
#else
  if (error != EAGAIN && error != EWOULDBLOCK) {
    return false;
  }
  pollfd writable{fd, POLLOUT, 0};
  while (::poll(&writable, 1, -1) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  // An error or a hang-up shows in the next write's own failure.
  return true;
#endif
}

// The errno of the write that just failed. A reader that went away fails a
// write on Windows with ERROR_NO_DATA, which the C runtime does not take for
// EPIPE: it is one here, as a broken pipe is.
int writeError() {
#if defined(_WIN32)
  if (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE) {
    return EPIPE;
  }
#endif
  return errno;
}

// Writes all of `text` to `fd`; the errno of the failure, or 0.
int writeAll(int fd, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count < 0) {
      const int error = writeError();
      if (mayWriteAgain(fd, error)) {
        continue;
      }
      return error;
    }
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

}  // namespace

OutputError::OutputError(int errorNumber)
    : std::runtime_error(faults::cannotWriteOutput(errorNumber)),
      brokenPipe_(errorNumber == EPIPE) {}

void Output::write(std::string_view text) {
  if (text.size() >= kCapacity) {  // a large block goes out as it is, not copied
    flush();
    if (const int error = writeAll(fd_, text); error != 0) {
      throw OutputError(error);
    }
    return;
  }
  buffer_.append(text);
  flushWhenFull();
}

void Output::put(char c) {
  buffer_.push_back(c);
  flushWhenFull();
}

void Output::line(std::string_view text) {
  buffer_.append(text);
  buffer_.append(kLineEnd);
  flush();
}

void Output::flushWhenFull() {
  if (buffer_.size() >= kCapacity) {
    flush();
  }
}

void Output::flush() {
  const int error = writeAll(fd_, buffer_);
  buffer_.clear();
  if (error != 0) {
    throw OutputError(error);
  }
}

#if defined(_WIN32)
// No writev: the text, then the line end.
void writeErrorLine(std::string_view text) noexcept {
  writeAll(STDERR_FILENO, text);
  writeAll(STDERR_FILENO, kLineEnd);
}
#else
void writeErrorLine(std::string_view text) noexcept {
  char lineEnd = '\n';
  iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {&lineEnd, 1}};
  std::size_t remaining = text.size() + 1;
  iovec* next = parts;
  int count = 2;
  while (remaining > 0) {
    const ssize_t written = ::writev(STDERR_FILENO, next, count);
    if (written < 0) {
      if (mayWriteAgain(STDERR_FILENO, errno)) {
        continue;
      }
      return;
    }
    remaining -= static_cast<std::size_t>(written);
    auto done = static_cast<std::size_t>(written);
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}
#endif

int closeOutput(int fd) noexcept {
  if (::close(fd) == 0 || errno == EINTR) {  // after EINTR the descriptor is closed all the same
    return 0;
  }
  return errno;
}

}  // namespace dfn

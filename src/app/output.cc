#include "app/output.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "script/faults.h"

namespace dfn {
namespace {

// Writes all of `text` to `fd`; the errno of the failure, or 0.
int writeAll(int fd, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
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
  buffer_.push_back('\n');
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

void writeErrorLine(std::string_view text) noexcept {
  char lineEnd = '\n';
  iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {&lineEnd, 1}};
  std::size_t remaining = text.size() + 1;
  iovec* next = parts;
  int count = 2;
  while (remaining > 0) {
    const ssize_t written = ::writev(STDERR_FILENO, next, count);
    if (written < 0) {
      if (errno == EINTR) {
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

}  // namespace dfn

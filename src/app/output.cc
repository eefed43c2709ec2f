#include "app/output.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "script/faults.h"

namespace dfn {

OutputError::OutputError(int errorNumber)
    : std::runtime_error(faults::cannotWriteOutput(errorNumber)),
      brokenPipe_(errorNumber == EPIPE) {}

void Output::write(std::string_view text) {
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
  std::size_t written = 0;
  while (written < buffer_.size()) {
    const ssize_t count = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      buffer_.clear();
      throw OutputError(error);
    }
    written += static_cast<std::size_t>(count);
  }
  buffer_.clear();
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

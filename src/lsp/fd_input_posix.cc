#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "lsp/message_reader.h"

namespace dfn::lsp {

std::ptrdiff_t FdInput::read(std::span<char> buffer, bool wait) {
  for (;;) {
    if (!wait) {
      pollfd ready{fd_, POLLIN, 0};
      const int count = ::poll(&ready, 1, 0);
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count == 0) {
        return -1;
      }
    }
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) {
      return count;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait) {
        return -1;
      }
      // A non-blocking descriptor sleeps here until input comes, rather than spinning.
      pollfd ready{fd_, POLLIN, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    return 0;
  }
}

bool FdInput::waitReady(int milliseconds) {
  pollfd ready{fd_, POLLIN, 0};
  const int count = ::poll(&ready, 1, milliseconds);
  // An error or a hang-up is ready too: the read then sees the end.
  return count != 0;
}

}  // namespace dfn::lsp

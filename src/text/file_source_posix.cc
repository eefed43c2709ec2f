#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "text/byte_source.h"

namespace dfn {

FileSource::FileSource(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {
  if (fd_ < 0) {
    openError_ = errno;
  }
}

FileSource::~FileSource() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

std::ptrdiff_t FileSource::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) {
      return count;
    }
    if (errno != EINTR) {
      readError_ = errno;
      return -1;
    }
  }
}

}  // namespace dfn

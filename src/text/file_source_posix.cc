#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "text/byte_source.h"

namespace dfn {

FileSource::FileSource(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {}

FileSource::~FileSource() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

std::ptrdiff_t FileSource::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0 || errno != EINTR) {
      return count < 0 ? -1 : count;
    }
  }
}

}  // namespace dfn

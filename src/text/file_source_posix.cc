#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "text/byte_source.h"
#include "text/shortage_seam.h"

namespace dfn {

// O_NONBLOCK changes nothing in the reading of a regular file.
FileSource::FileSource(const std::string& path, Opening opening) {
  if (const int planted = internal::seamFailure(internal::SeamCall::Open, path); planted != 0) {
    openError_ = planted;
    return;
  }
  fd_ = ::open(path.c_str(),
               O_RDONLY | O_CLOEXEC | O_NOCTTY | (opening == Opening::NoWait ? O_NONBLOCK : 0));
  if (fd_ < 0) {
    openError_ = errno;
  } else if (internal::installedShortageSeam.load(std::memory_order_relaxed) != nullptr) {
    path_ = path;
  }
}

std::optional<std::uint64_t> FileSource::regularSize() const {
  struct stat status {};
  // Asking the descriptor, not the path, describes the very file that read() will use, even if the
  // path has been replaced since.
  if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

FileSource::~FileSource() {
  if (fd_ >= 0) {
    ::close(fd_);
    internal::seamClosed();
  }
}

std::ptrdiff_t FileSource::read(std::span<char> buffer) {
  if (const int planted = internal::seamFailure(internal::SeamCall::Read, path_); planted != 0) {
    readError_ = planted;
    return -1;
  }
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

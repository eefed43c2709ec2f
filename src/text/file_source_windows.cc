#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "text/byte_source.h"
#include "text/native_path.h"
#include "text/shortage_seam.h"

namespace dfn {

// Binary mode: the line reader applies the text-mode rules itself, so the C
// runtime must not apply them a second time. The handle is not inherited by
// child processes. A path that is no UTF-8 names no file: the source stays
// unopened. Opening a file never waits here.
FileSource::FileSource(const std::string& path, Opening /*opening*/) {
  if (const int planted = internal::seamFailure(internal::SeamCall::Open, path); planted != 0) {
    openError_ = planted;
    return;
  }
  if (internal::installedShortageSeam.load(std::memory_order_relaxed) != nullptr) {
    path_ = path;
  }
  if (const auto wide = widePath(path)) {
    fd_ = ::_wopen(wide->c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT | _O_SEQUENTIAL);
    openError_ = fd_ < 0 ? errno : 0;
  } else {
    openError_ = EILSEQ;
  }
}

FileSource::~FileSource() {
  if (fd_ >= 0) {
    ::_close(fd_);
    internal::seamClosed();
  }
}

std::optional<std::uint64_t> FileSource::regularSize() const {
  struct _stat64 status {};
  if (fd_ < 0 || ::_fstat64(fd_, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

std::ptrdiff_t FileSource::read(std::span<char> buffer) {
  if (const int planted = internal::seamFailure(internal::SeamCall::Read, path_); planted != 0) {
    readError_ = planted;
    return -1;
  }
  const auto size = static_cast<unsigned>(std::min<std::size_t>(buffer.size(), INT_MAX));
  const int count = ::_read(fd_, buffer.data(), size);
  if (count < 0) {
    readError_ = errno;
    return -1;
  }
  return count;
}

}  // namespace dfn

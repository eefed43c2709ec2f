#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>

#include "lsp/message_reader.h"

namespace dfn::lsp {

// Without `wait`, a pipe that holds no byte yet answers -1; any other input
// (a file, a console) is taken as ready. A pipe whose writer has gone reads
// as its end.
std::ptrdiff_t FdInput::read(std::span<char> buffer, bool wait) {
  if (!wait) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));  // NOLINT: the system's
    DWORD available = 0;
    if (::GetFileType(handle) == FILE_TYPE_PIPE &&
        ::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) != 0 && available == 0) {
      return -1;
    }
  }
  const auto size = static_cast<unsigned>(std::min<std::size_t>(buffer.size(), INT_MAX));
  const int count = ::_read(fd_, buffer.data(), size);
  return count < 0 ? 0 : count;
}

// A pipe is looked at every few milliseconds: Windows cannot wait on an
// anonymous pipe for bytes to come.
bool FdInput::waitReady(int milliseconds) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));  // NOLINT: the system's
  if (::GetFileType(handle) != FILE_TYPE_PIPE) {
    return true;
  }
  for (int waited = 0;; waited += 5) {
    DWORD available = 0;
    if (::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0 || available > 0) {
      return true;
    }
    if (waited >= milliseconds) {
      return false;
    }
    ::Sleep(5);
  }
}

}  // namespace dfn::lsp

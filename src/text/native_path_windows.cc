/*
 * Converts paths between UTF-8 and UTF-16 and maps system error codes to errno values. Each
 * conversion calls the system twice with the same arguments, first to measure and then to fill a
 * string of exactly that size.
 */
#include <windows.h>

#include <cerrno>
#include <climits>

#include "text/native_path.h"

namespace dfn {

std::optional<std::wstring> widePath(std::string_view text) {
  // The system call fails on a length of 0, which would pass for invalid text.
  if (text.empty()) {
    return std::wstring();
  }
  if (text.size() > INT_MAX) {
    return std::nullopt;
  }
  const int size = static_cast<int>(text.size());
  // MB_ERR_INVALID_CHARS makes malformed input fail instead of becoming replacement characters,
  // which could name another file. As the length is explicit, no terminating NUL is needed or
  // counted.
  const int count =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (count <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), count);
  return wide;
}

std::optional<std::string> utf8Text(std::wstring_view text) {
  if (text.empty()) {
    return std::string();
  }
  // A UTF-16 unit takes at most 3 bytes of UTF-8 (a surrogate pair takes 4 for its two), so the
  // count below fits an int.
  if (text.size() > INT_MAX / 3) {
    return std::nullopt;
  }
  const int size = static_cast<int>(text.size());
  const int count = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr,
                                          0, nullptr, nullptr);
  if (count <= 0) {
    return std::nullopt;
  }
  std::string narrow(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, narrow.data(), count,
                        nullptr, nullptr);
  return narrow;
}

// The C runtime's own table (its _dosmaperr), for the codes file access and
// writing can give: whatever it does not list is EINVAL.
int errorNumberOf(unsigned long systemError) {
  // Codes 19 to 36 are taken as one range; a sharing violation, 32, thus gives EACCES.
  if (systemError >= ERROR_WRITE_PROTECT && systemError <= ERROR_SHARING_BUFFER_EXCEEDED) {
    return EACCES;
  }
  switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_FAIL_I24:
    case ERROR_DRIVE_LOCKED:
    case ERROR_SEEK_ON_DEVICE:
    case ERROR_NOT_LOCKED:
    case ERROR_LOCK_FAILED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_TARGET_HANDLE:
    case ERROR_DIRECT_ACCESS_HANDLE:
      return EBADF;
    case ERROR_ARENA_TRASHED:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_INVALID_BLOCK:
    case ERROR_NOT_ENOUGH_QUOTA:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_BROKEN_PIPE:
      return EPIPE;
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NO_PROC_SLOTS:
    case ERROR_MAX_THRDS_REACHED:
    case ERROR_NESTING_NOT_ALLOWED:
      return EAGAIN;
    // ERROR_INVALID_NAME, for one, ends here, and so would 0: call this only after a failure.
    default:
      return EINVAL;
  }
}

}  // namespace dfn

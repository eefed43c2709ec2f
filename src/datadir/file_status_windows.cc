#include <windows.h>

#include <cerrno>

#include "datadir/file_status.h"
#include "dfn/error.h"
#include "script/faults.h"
#include "text/native_path.h"

namespace dfn {
namespace {

// The answers that nothing is at the path: the file or a directory on the
// way is missing, or a directory on the way is a file.
bool meansNotFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_DRIVE || error == ERROR_BAD_NETPATH ||
         error == ERROR_BAD_NET_NAME || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
}

[[noreturn]] void fail(std::string_view operation, int errorNumber, const std::string& path) {
  throw CheckError(FaultCode::FileSystem, faults::fileSystem(operation, errorNumber, path), path);
}

}  // namespace

// Opening the path, with no access asked, follows symbolic links and
// junctions to what they name; the handle then tells its type.
FileType queryFileType(const std::string& path, std::string_view operation, std::uint64_t* size) {
  const auto wide = widePath(path);
  if (!wide) {
    fail(operation, EILSEQ, path);
  }
  const HANDLE handle =
      ::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {  // NOLINT(*-cstyle-cast,*-int-to-ptr): the system's
    const DWORD error = ::GetLastError();
    if (meansNotFound(error)) {
      return FileType::NotFound;
    }
    fail(operation, errorNumberOf(error), path);
  }
  FileType type = FileType::Other;
  if (::GetFileType(handle) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle, &information) == 0) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(handle);
      fail(operation, errorNumberOf(error), path);
    }
    type = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileType::Directory
                                                                          : FileType::Regular;
    if (size != nullptr) {
      *size = (std::uint64_t{information.nFileSizeHigh} << 32U) | information.nFileSizeLow;
    }
  }
  ::CloseHandle(handle);
  return type;
}

}  // namespace dfn

#include <windows.h>

#include <cerrno>
#include <memory>

#include "datadir/directory_listing.h"
#include "datadir/file_status.h"
#include "dfn/error.h"
#include "script/faults.h"
#include "text/native_path.h"
#include "text/shortage_seam.h"

namespace dfn {
namespace {

struct SearchCloser {
  void operator()(HANDLE search) const {
    ::FindClose(search);
    internal::seamClosed();
  }
};

}  // namespace

// A symbolic link or junction to a directory is a reparse point: it is
// listed as an entry of its own and not entered.
Listing listDirectory(const std::string& path) {
  Listing listing;
  if (const int planted = internal::seamFailure(internal::SeamCall::Open, path); planted != 0) {
    listing.openError = planted;
    return listing;
  }
  const auto wide = widePath(joinPath(path, "*"));
  if (!wide) {
    listing.openError = EILSEQ;
    return listing;
  }
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(wide->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {  // NOLINT(*-cstyle-cast,*-int-to-ptr): the system's
    // No entry at all, not even "." (the root of a drive): an empty listing.
    const DWORD error = ::GetLastError();
    listing.openError = error == ERROR_FILE_NOT_FOUND ? 0 : errorNumberOf(error);
    return listing;
  }
  const std::unique_ptr<void, SearchCloser> closer(search);
  do {
    if (const int planted = internal::seamFailure(internal::SeamCall::Read, path); planted != 0) {
      listing.readError = planted;
      return listing;
    }
    const std::wstring_view wideName = found.cFileName;
    if (wideName == L"." || wideName == L"..") {
      continue;
    }
    auto name = utf8Text(wideName);
    if (!name) {
      throw CheckError(FaultCode::FileSystem, faults::unconvertibleName(path), path);
    }
    const DWORD attributes = found.dwFileAttributes;
    listing.entries.push_back({std::move(*name),
                               (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                   (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0,
                               false});
  } while (::FindNextFileW(search, &found) != 0);
  if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
    listing.readError = errorNumberOf(error);
  }
  return listing;
}

}  // namespace dfn

// The existence and type queries of paths, following symbolic links.
#ifndef DFN_DATADIR_FILE_STATUS_H
#define DFN_DATADIR_FILE_STATUS_H

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace dfn {

enum class FileType { NotFound, Regular, Directory, Other };

// What `path` names, symbolic links followed: a dangling link, or a path
// through something that is no directory, is NotFound. Any other failure of
// the query raises CheckError with the file-system message of `operation`
// ("exists" or "status") for `path`. On Windows a junction counts as a
// symbolic link, and a path that is no UTF-8 fails the query with the C
// runtime's description of EILSEQ. With `size`, sets it to the size of what
// the path names, when it is found.
FileType queryFileType(const std::string& path, std::string_view operation,
                       std::uint64_t* size = nullptr);

// The system's preferred separator of path elements, and whether `c`
// separates path elements: "/", and on Windows "\" too.
#if defined(_WIN32)
inline constexpr char kPreferredSeparator = '\\';
constexpr bool isSeparator(char c) { return c == '/' || c == '\\'; }
#else
inline constexpr char kPreferredSeparator = '/';
constexpr bool isSeparator(char c) { return c == '/'; }
#endif

// Whether a call failed with `error` for want of descriptors or memory,
// which what else the run holds may give back: a failure that is then tried
// again.
inline bool isShortage(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// `directory` and `name` joined by the preferred separator, unless
// `directory` already ends in a separator.
std::string joinPath(std::string_view directory, std::string_view name);

}  // namespace dfn

#endif  // DFN_DATADIR_FILE_STATUS_H

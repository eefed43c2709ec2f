// The existence and type queries of paths, following symbolic links.
#ifndef DFN_DATADIR_FILE_STATUS_H
#define DFN_DATADIR_FILE_STATUS_H

#include <string>
#include <string_view>

namespace dfn {

enum class FileType { NotFound, Regular, Directory, Other };

// What `path` names, symbolic links followed: a dangling link, or a path
// through something that is no directory, is NotFound. Any other failure of
// the query raises CheckError with the file-system message of `operation`
// ("exists" or "status") for `path`.
FileType queryFileType(const std::string& path, std::string_view operation);

// `directory` and `name` joined by "/", unless `directory` already ends in one.
std::string joinPath(std::string_view directory, std::string_view name);

}  // namespace dfn

#endif  // DFN_DATADIR_FILE_STATUS_H

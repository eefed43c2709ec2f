// The few things the server asks of the file system: a file's bytes, a path
// joined as the category check joins it, and whether a path is a folder.
//
// Paths are used as given. Nothing raises but std::bad_alloc.
#ifndef DFN_LSP_FILE_SYSTEM_H
#define DFN_LSP_FILE_SYSTEM_H

#include <optional>
#include <string>
#include <string_view>

namespace dfn::lsp {

// The bytes of the regular file at `path` (links followed), or nothing when
// it is not one or cannot be read to its end; a device such as /dev/zero is
// never read.
std::optional<std::string> fileBytes(const std::string& path);

// `folder` joined with `name` as the category check joins them: with the
// system's preferred separator between them unless `folder` ends with a
// separator. The paths in the checker's messages are made so, and the
// server's must match them byte for byte.
std::string joinedPath(const std::string& folder, std::string_view name);

// True when `path` names a directory (links followed); false when it cannot
// be told.
bool isFolder(const std::string& path);

// The characters that separate the parts of a path on this system.
#if defined(_WIN32)
inline constexpr std::string_view kPathSeparators = "/\\";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

}  // namespace dfn::lsp

#endif  // DFN_LSP_FILE_SYSTEM_H

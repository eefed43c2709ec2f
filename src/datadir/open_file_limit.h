// How many files the process may hold open at once.
#ifndef DFN_DATADIR_OPEN_FILE_LIMIT_H
#define DFN_DATADIR_OPEN_FILE_LIMIT_H

#include <cstddef>
#include <optional>

namespace dfn {

// The soft limit of open descriptors (RLIMIT_NOFILE), or on Windows the C
// runtime's limit of open streams (at least 4); nothing when there is none,
// or it cannot be read.
std::optional<std::size_t> openFileLimit();

}  // namespace dfn

#endif  // DFN_DATADIR_OPEN_FILE_LIMIT_H

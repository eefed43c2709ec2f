#include <sys/resource.h>

#include "datadir/open_file_limit.h"

namespace dfn {

std::optional<std::size_t> openFileLimit() {
  rlimit limits{};
  if (::getrlimit(RLIMIT_NOFILE, &limits) != 0 || limits.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(limits.rlim_cur);
}

}  // namespace dfn

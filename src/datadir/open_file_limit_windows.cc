#include <stdio.h>

#include <algorithm>

#include "datadir/open_file_limit.h"

namespace dfn {

std::optional<std::size_t> openFileLimit() {
  return static_cast<std::size_t>(std::max(::_getmaxstdio(), 4));
}

}  // namespace dfn

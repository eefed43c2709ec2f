#include "text/byte_source.h"

#include <algorithm>
#include <cstring>

namespace dfn {

// FileSource is the system's: file_source_posix.cc, file_source_windows.cc.

std::ptrdiff_t StringSource::read(std::span<char> buffer) {
  const std::size_t count = std::min(buffer.size(), rest_.size());
  std::memcpy(buffer.data(), rest_.data(), count);
  rest_.remove_prefix(count);
  return static_cast<std::ptrdiff_t>(count);
}

}  // namespace dfn

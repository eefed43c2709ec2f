// Chunks as plain aligned allocations, for the systems that map no memory
// as POSIX does: Emscripten here.
#include <cstdlib>

#include "script/system_memory.h"

namespace dfn::internal {

void* allocateAligned(std::size_t size, std::size_t alignment) {
  return std::aligned_alloc(alignment, size);  // NOLINT(*-no-malloc,*-owning-memory)
}

void freeAligned(void* bytes) {
  std::free(bytes);  // NOLINT(*-no-malloc,*-owning-memory): made by std::aligned_alloc
}

void* takeChunk(std::size_t size) { return allocateAligned(size, size); }

void releaseChunk(void* chunk, std::size_t /*size*/) { freeAligned(chunk); }

}  // namespace dfn::internal

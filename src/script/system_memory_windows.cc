#include <malloc.h>

#include "script/system_memory.h"

namespace dfn::internal {

void* allocateAligned(std::size_t size, std::size_t alignment) {
  return ::_aligned_malloc(size, alignment);
}

void freeAligned(void* bytes) { ::_aligned_free(bytes); }

void* takeChunk(std::size_t size) { return allocateAligned(size, size); }

void releaseChunk(void* chunk, std::size_t /*size*/) { freeAligned(chunk); }

}  // namespace dfn::internal

#include <sys/mman.h>

#include <cstdlib>

#include "script/system_memory.h"

namespace dfn::internal {

void* allocateAligned(std::size_t size, std::size_t alignment) {
  return std::aligned_alloc(alignment, size);  // NOLINT(*-no-malloc,*-owning-memory)
}

void freeAligned(void* bytes) {
  std::free(bytes);  // NOLINT(*-no-malloc,*-owning-memory): made by std::aligned_alloc
}

void* takeChunk(std::size_t size) {
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;  // NOLINT(*-cstyle-cast,*-int-to-ptr)
}

void releaseChunk(void* chunk, std::size_t size) { ::munmap(chunk, size); }

}  // namespace dfn::internal

// The memory the section memory takes from the system: the one platform
// seam of section_memory.cc. Where the system maps memory as POSIX does,
// chunks are mapped; elsewhere (Windows, and Emscripten, whose munmap of
// part of a mapping frees all of it) they are plain aligned allocations.
#ifndef DFN_SCRIPT_SYSTEM_MEMORY_H
#define DFN_SCRIPT_SYSTEM_MEMORY_H

#include <cstddef>

namespace dfn::internal {

// `size` bytes (a multiple of `alignment`, a power of two) at a multiple of
// `alignment`, or null; given back with freeAligned().
void* allocateAligned(std::size_t size, std::size_t alignment);
void freeAligned(void* bytes);

// A chunk of `size` bytes (a power of two), aligned at least to the page,
// or null; given back whole with releaseChunk().
void* takeChunk(std::size_t size);
void releaseChunk(void* chunk, std::size_t size);

}  // namespace dfn::internal

#endif  // DFN_SCRIPT_SYSTEM_MEMORY_H

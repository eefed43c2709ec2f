#include "lsp/free_memory.h"

// Any header of the C library defines __GLIBC__ when the library is glibc,
// whose allocator keeps freed memory until it is asked to give it back.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dfn::lsp {

void giveBackFreeMemory() noexcept {
#if defined(__GLIBC__)
  (void)::malloc_trim(0);
#endif
}

}  // namespace dfn::lsp

#include "lsp/free_memory.h"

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

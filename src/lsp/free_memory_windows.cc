#include "lsp/free_memory.h"

namespace dfn::lsp {

// The Windows heap gives back what it can by itself.
void giveBackFreeMemory() noexcept {}

}  // namespace dfn::lsp

// Giving the memory of closed documents back to the system.
//
// The allocator keeps the memory freed by a big document for the next
// allocations; after a document is closed the server asks it to return
// what it can (glibc's malloc_trim). Where the allocator has no such call
// this does nothing. The definitions are the system's own (the POSIX and
// Windows input files). Raises nothing.
#ifndef DFN_LSP_FREE_MEMORY_H
#define DFN_LSP_FREE_MEMORY_H

namespace dfn::lsp {

void giveBackFreeMemory() noexcept;

}  // namespace dfn::lsp

#endif  // DFN_LSP_FREE_MEMORY_H

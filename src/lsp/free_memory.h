// Giving the memory of closed documents back to the system.
//
// The allocator keeps the memory freed by a big document for the next
// allocations; after a document is closed the server asks it to return
// what it can (glibc's malloc_trim). Where the allocator has no such call
// this does nothing. Each system defines it in a file of its own
// (free_memory_posix.cc, free_memory_windows.cc). Raises nothing.
#ifndef DFN_LSP_FREE_MEMORY_H
#define DFN_LSP_FREE_MEMORY_H

namespace dfn::lsp {

void giveBackFreeMemory() noexcept;

}  // namespace dfn::lsp

#endif  // DFN_LSP_FREE_MEMORY_H

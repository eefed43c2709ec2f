#include "app/program_start.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace dfn {

namespace {

// The GNU C library grows the heap of each thread other than the first a
// page at a time, and each growth is a change of the process's memory map,
// which stalls the page faults of every other thread: the workers that check
// files allocate as they go, and on a tree of 100 MB with 15 threads that was
// 660 such changes and a tenth of the run. Growing by 2 MiB at once leaves 36.
// Setting it also holds at 128 KiB the size from which the library maps a
// block on its own, which would otherwise rise with the blocks freed: the
// programs make few such blocks (on that tree the mappings went from 104 to
// 99), and the sections live in memory of their own.
void tuneTheHeap() {
#if defined(__GLIBC__)
  constexpr int kHeapGrowth = 2 << 20;
  ::mallopt(M_TOP_PAD, kHeapGrowth);
#endif
}

}  // namespace

ProgramStart::ProgramStart(int argc, char** argv) : argc_(argc), argv_(argv) { tuneTheHeap(); }

}  // namespace dfn

// Emptying a store of many sections on several threads.
#ifndef DFN_DATADIR_STORE_CLEARING_H
#define DFN_DATADIR_STORE_CLEARING_H

#include "dfn/records.h"

namespace dfn {

// Empties `store` as SectionStore::clear() does, and with the same result:
// every section it held is released before it returns. The sections the
// checker made for it are destroyed on up to `threads` threads, the calling
// one included (parked threads, see parked_threads.h), when there are enough
// of them to be worth it; where no thread can be had, on the calling thread.
// Raises nothing.
void clearStore(SectionStore& store, unsigned threads);

}  // namespace dfn

#endif  // DFN_DATADIR_STORE_CLEARING_H

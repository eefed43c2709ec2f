// Emptying a store of many sections on several threads.
#ifndef DFN_DATADIR_STORE_CLEARING_H
#define DFN_DATADIR_STORE_CLEARING_H

#include <memory>
#include <optional>

#include "concurrency/executor.h"
#include "dfn/records.h"

namespace dfn {

// Empties `store` as SectionStore::clear() does, and with the same result:
// every section it held is released before it returns. The sections the
// checker made for it are destroyed on up to executor.threads() threads, the
// calling one included, when there are enough of them to be worth it; where
// no thread can be had, on the calling thread. Raises nothing.
void clearStore(SectionStore& store, Executor& executor);

// Empties a store at once and destroys the sections it held behind the
// caller's back, while the caller files the next ones: on a thread of the
// executor, and on each thread whose memory needs a chunk meanwhile, which empties
// one more memory of the cleared store instead of mapping fresh memory
// (SpareChunks::expectReturns). So the sections' chunks reach the peak
// clearStore's would; only what their keys and headers took on the heap may
// still be freed while the next ones are made. One clearing runs at a time;
// the object must outlive the store's filing until wait() or its
// destruction, and the executor must outlive the object. Used on the store's
// thread only.
class ClearingBehind {
 public:
  // With an executor of one thread, each clear() is clearStore's.
  explicit ClearingBehind(Executor& executor) : executor_(executor) {}
  ClearingBehind(const ClearingBehind&) = delete;
  ClearingBehind& operator=(const ClearingBehind&) = delete;
  ClearingBehind(ClearingBehind&&) = delete;
  ClearingBehind& operator=(ClearingBehind&&) = delete;
  ~ClearingBehind() { wait(); }

  // Empties `store`: it is empty when this returns, and each section it
  // held is released once wait() returns (before, where no thread can be
  // had). Waits for the clearing before. Raises nothing.
  void clear(SectionStore& store);
  // Returns once every section of the stores cleared is released.
  void wait();

 private:
  class Emptying;

  Executor& executor_;
  std::shared_ptr<Emptying> emptying_;
  std::optional<Executor::Work> work_;
};

}  // namespace dfn

#endif  // DFN_DATADIR_STORE_CLEARING_H

// A front end that does work of its own on the run's threads.
#ifndef DFN_APP_RUN_THREADS_H
#define DFN_APP_RUN_THREADS_H

#include "concurrency/executor.h"

namespace dfn {

// A Reporter that is also one of these (dfndump's, which writes each store
// on several threads) is handed the run's executor before the first check,
// so that the run keeps one set of threads; the executor outlives every
// check, and is not used after the run.
class UsesRunThreads {
 public:
  UsesRunThreads() = default;
  UsesRunThreads(const UsesRunThreads&) = delete;
  UsesRunThreads& operator=(const UsesRunThreads&) = delete;
  UsesRunThreads(UsesRunThreads&&) = delete;
  UsesRunThreads& operator=(UsesRunThreads&&) = delete;

  virtual void useThreads(Executor& executor) = 0;

 protected:
  ~UsesRunThreads() = default;
};

}  // namespace dfn

#endif  // DFN_APP_RUN_THREADS_H

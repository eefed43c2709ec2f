// Worker threads that run numbered tasks ahead of a calling thread that takes
// their results in order.
//
// Tasks are numbered 0, 1, 2, ... in the order they are added. Workers claim
// them lowest number first; the calling thread waits for each in turn with
// awaitTask(), and while it waits it runs the tasks nobody has claimed yet
// (with many workers, only the awaited one), so a pool of one thread starts
// no worker at all and runs every task on the calling thread, each when it
// is awaited. Workers are taken from the run's executor as tasks are added,
// at most its threads() - 1 of them; when the system refuses a thread, the
// pool goes on with those it has.
//
// `run(task, runner)` does the work: `runner` is 0 on the calling thread and
// 1 to threads() - 1 on the workers, so that each runner may keep its own
// working memory. Whatever `run` writes for a task is seen by the calling
// thread once awaitTask() has returned for it. `run` must not raise: it keeps
// its faults with the task's result; a raise ends the program
// (std::terminate), on the calling thread as on a worker.
//
// All members are called from the one thread that made the pool. Destroying
// the pool lets the running tasks end (a task that may run long should watch
// a flag of its own that the owner sets first) and waits for the workers,
// whose threads go back to the executor for the next pool; tasks not yet
// claimed never run.
#ifndef DFN_CONCURRENCY_ORDERED_POOL_H
#define DFN_CONCURRENCY_ORDERED_POOL_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "concurrency/executor.h"

namespace dfn {

class OrderedPool {
 public:
  using Run = std::function<void(std::size_t task, unsigned runner)>;

  // The size of the tasks, which decides how the pool hands them out.
  // Waking a worker costs the adding thread about as much as a small task:
  // small ones wake a sleeping worker once a few wait and no worker is at
  // work (the workers then wake each other), and with many workers the
  // calling thread, which has work of its own between them, runs only the
  // one it awaits. Large ones wake a worker each, and the calling thread
  // runs any not claimed while it waits.
  enum class Tasks : std::uint8_t { Small, Large };

  // As wide as `executor`, the calling thread included; the executor must
  // outlive the pool.
  OrderedPool(Executor& executor, Run run, Tasks tasks = Tasks::Small);
  ~OrderedPool();
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;
  OrderedPool(OrderedPool&&) = delete;
  OrderedPool& operator=(OrderedPool&&) = delete;

  // Adds the next task and returns its number.
  std::size_t addTask();
  // Waits until `task` has run, running unclaimed tasks here meanwhile (the
  // awaited one first, when no worker has claimed it). Tasks must be awaited
  // in order, each once.
  void awaitTask(std::size_t task);

  // Whether any worker was started.
  bool hasWorkers() const { return !workers_.empty(); }

 private:
  void work(unsigned runner);
  void startWorkerIfUseful();
  void runTask(std::size_t task, unsigned runner) noexcept { run_(task, runner); }

  Executor& executor_;
  Run run_;
  bool largeTasks_;
  unsigned maxWorkers_;
  std::vector<Executor::Work> workers_;

  std::mutex mutex_;
  std::condition_variable taskAdded_;  // workers wait for work
  std::condition_variable taskDone_;   // the calling thread waits for a task
  std::size_t added_ = 0;              // tasks added
  std::size_t claimed_ = 0;            // tasks below this have been claimed
  std::deque<bool> done_;              // by task number, from firstKept_ on
  std::size_t firstKept_ = 0;          // tasks below it have been awaited
  unsigned running_ = 0;               // tasks running on workers
  unsigned idle_ = 0;                  // workers waiting for work
  bool callerWaits_ = false;           // the calling thread waits for taskDone_
  bool stopping_ = false;
};

}  // namespace dfn

#endif  // DFN_CONCURRENCY_ORDERED_POOL_H

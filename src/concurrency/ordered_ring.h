// Numbered tasks run ahead on an OrderedPool, each with a place of its own
// in a ring that the caller owns.
//
// Task n uses the place n % places.size() from when it is added until the
// calling thread has taken its result, so the caller adds a task only while
// fewer than places.size() are added and not yet taken; what it puts in the
// place before add() is seen by the task, and what the task writes there is
// seen by the calling thread once await() has returned. The order, the
// threads and the contract of `run` are those of OrderedPool: `run` must not
// raise. Destroying the ring lets the running tasks end and runs no other;
// the places must outlive it.
#ifndef DFN_CONCURRENCY_ORDERED_RING_H
#define DFN_CONCURRENCY_ORDERED_RING_H

#include <cstddef>
#include <functional>
#include <span>
#include <utility>

#include "concurrency/executor.h"
#include "concurrency/ordered_pool.h"

namespace dfn {

template <typename Place>
class OrderedRing {
 public:
  using Run = std::function<void(Place& place, std::size_t task, unsigned runner)>;

  // `places` holds at least one.
  OrderedRing(Executor& executor, std::span<Place> places, Run run,
              OrderedPool::Tasks tasks = OrderedPool::Tasks::Small)
      : places_(places),
        run_(std::move(run)),
        pool_(
            executor,
            [this](std::size_t task, unsigned runner) { run_(place(task), task, runner); }, tasks) {
  }

  std::size_t size() const { return places_.size(); }
  // The place of task `task`.
  Place& place(std::size_t task) { return places_[task % places_.size()]; }
  // Adds the next task and returns its number.
  std::size_t add() { return pool_.addTask(); }
  // Waits until `task` has run (see OrderedPool::awaitTask) and returns its
  // place. Tasks are awaited in order, each once.
  Place& await(std::size_t task) {
    pool_.awaitTask(task);
    return place(task);
  }
  // Whether any worker was started.
  bool hasWorkers() const { return pool_.hasWorkers(); }

 private:
  std::span<Place> places_;
  Run run_;
  OrderedPool pool_;  // last: stopped before the rest goes
};

}  // namespace dfn

#endif  // DFN_CONCURRENCY_ORDERED_RING_H

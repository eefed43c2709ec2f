// The threads of one run, kept from the first piece of work handed to them
// to the run's end: a run that starts workers again and again (one set per
// category, one per store written, one per clearing) starts each thread once.
//
// An executor is made with the run's width, the number of threads the run's
// parallel work may keep busy at once, the calling thread included; those who
// share out work (OrderedPool, the store's clearing, the dump's writer) size
// it by threads(). The executor itself starts a thread only when work is
// handed to it and none of its threads is free, so an executor of one thread,
// whose users hand it nothing, starts none.
//
// run() may be called from any thread, also from work the executor runs; a
// Work handle is waited for by the thread that holds it, once. Destroying the
// executor waits for the work still running, then ends its threads; it must
// outlive every handle.
#ifndef DFN_CONCURRENCY_EXECUTOR_H
#define DFN_CONCURRENCY_EXECUTOR_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dfn {

class Executor {
  // One thread of the executor and the work handed to it.
  struct Worker {
    std::mutex mutex;
    std::condition_variable changed;  // work given, work done, or stopping
    std::function<void()> work;
    std::uint64_t given = 0;  // pieces of work handed to the thread
    std::uint64_t done = 0;   // of them, those that have returned
    bool stopping = false;
  };

 public:
  // The work handed to a thread: wait() returns once it has returned.
  class Work {
   public:
    void wait();

   private:
    friend class Executor;
    Work(Worker& worker, std::uint64_t number) : worker_(&worker), number_(number) {}
    Worker* worker_;
    std::uint64_t number_;
  };

  // `threads` >= 1 (0 counts as 1).
  explicit Executor(unsigned threads);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  Executor(Executor&&) = delete;
  Executor& operator=(Executor&&) = delete;

  unsigned threads() const { return threads_; }

  // Runs `work` on a free thread of the executor, starting one when none is
  // free. `work` must not raise: a raise ends the program (std::terminate),
  // as it would on a thread of its own. Raises std::system_error when no
  // thread can be started, and std::bad_alloc.
  Work run(std::function<void()> work);

  // The threads started so far.
  std::size_t started() const;

 private:
  void serve(Worker& worker) noexcept;

  unsigned threads_;
  mutable std::mutex mutex_;
  std::deque<Worker> workers_;  // a deque never moves them
  std::vector<std::thread> started_;
  std::vector<Worker*> free_;
};

}  // namespace dfn

#endif  // DFN_CONCURRENCY_EXECUTOR_H

#include "datadir/parked_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace dfn {

struct ParkedThread {
  std::mutex mutex;
  std::condition_variable changed;  // work given, work done, or stopping
  std::function<void()> work;
  std::uint64_t given = 0;  // pieces of work handed to the thread
  std::uint64_t done = 0;   // of them, those that have returned
  bool stopping = false;
};

namespace {

class Reservoir {
 public:
  Reservoir() = default;
  Reservoir(const Reservoir&) = delete;
  Reservoir& operator=(const Reservoir&) = delete;
  Reservoir(Reservoir&&) = delete;
  Reservoir& operator=(Reservoir&&) = delete;
  ~Reservoir() {
    {
      const std::scoped_lock lock(mutex_);
      for (ParkedThread& thread : slots_) {
        const std::scoped_lock stop(thread.mutex);
        thread.stopping = true;
        thread.changed.notify_all();
      }
    }
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  ParkedWork run(std::function<void()> work) {
    ParkedThread* thread = nullptr;
    {
      const std::scoped_lock lock(mutex_);
      if (parked_.empty()) {
        // Room to park every thread, so that parking never fails.
        parked_.reserve(slots_.size() + 1);
        ParkedThread& made = slots_.emplace_back();
        try {
          threads_.emplace_back([this, &made] { serve(made); });
        } catch (...) {
          slots_.pop_back();
          throw;
        }
        thread = &made;
      } else {
        thread = parked_.back();
        parked_.pop_back();
      }
    }
    const std::scoped_lock lock(thread->mutex);
    thread->work = std::move(work);
    const std::uint64_t number = ++thread->given;
    thread->changed.notify_all();
    return {*thread, number};
  }

 private:
  void serve(ParkedThread& thread) {
    std::unique_lock lock(thread.mutex);
    for (;;) {
      thread.changed.wait(lock, [&] { return thread.stopping || thread.given > thread.done; });
      if (thread.given == thread.done) {
        return;
      }
      std::function<void()> work = std::move(thread.work);
      lock.unlock();
      work();
      work = nullptr;
      {
        // Parked before the work counts as done, so that whoever waits for
        // it and starts more finds this thread.
        const std::scoped_lock park(mutex_);
        parked_.push_back(&thread);
      }
      lock.lock();
      ++thread.done;
      thread.changed.notify_all();
    }
  }

  std::mutex mutex_;
  std::deque<ParkedThread> slots_;  // a deque never moves them
  std::vector<std::thread> threads_;
  std::vector<ParkedThread*> parked_;
};

Reservoir& reservoir() {
  static Reservoir threads;
  return threads;
}

}  // namespace

void ParkedWork::wait() {
  std::unique_lock lock(thread_->mutex);
  thread_->changed.wait(lock, [this] { return thread_->done >= number_; });
}

ParkedWork runParked(std::function<void()> work) { return reservoir().run(std::move(work)); }

}  // namespace dfn

#include "concurrency/executor.h"

#include <utility>

namespace dfn {

Executor::Executor(unsigned threads) : threads_(threads > 0 ? threads : 1) {}

Executor::~Executor() {
  {
    const std::scoped_lock lock(mutex_);
    for (Worker& worker : workers_) {
      const std::scoped_lock stop(worker.mutex);
      worker.stopping = true;
      worker.changed.notify_all();
    }
  }
  for (std::thread& thread : started_) {
    thread.join();
  }
}

std::size_t Executor::started() const {
  const std::scoped_lock lock(mutex_);
  return started_.size();
}

Executor::Work Executor::run(std::function<void()> work) {
  Worker* worker = nullptr;
  {
    const std::scoped_lock lock(mutex_);
    if (free_.empty()) {
      // Room to free every thread, so that freeing one never fails.
      free_.reserve(workers_.size() + 1);
      started_.reserve(workers_.size() + 1);
      Worker& made = workers_.emplace_back();
      try {
        started_.emplace_back([this, &made] { serve(made); });
      } catch (...) {
        workers_.pop_back();
        throw;
      }
      worker = &made;
    } else {
      worker = free_.back();
      free_.pop_back();
    }
  }
  const std::scoped_lock lock(worker->mutex);
  worker->work = std::move(work);
  const std::uint64_t number = ++worker->given;
  worker->changed.notify_all();
  return {*worker, number};
}

// noexcept: work that raises ends the program here.
void Executor::serve(Worker& worker) noexcept {
  std::unique_lock lock(worker.mutex);
  for (;;) {
    worker.changed.wait(lock, [&] { return worker.stopping || worker.given > worker.done; });
    if (worker.given == worker.done) {
      return;
    }
    std::function<void()> work = std::move(worker.work);
    lock.unlock();
    work();
    work = nullptr;
    {
      // Free before the work counts as done, so that whoever waits for it
      // and hands out more finds this thread.
      const std::scoped_lock free(mutex_);
      free_.push_back(&worker);
    }
    lock.lock();
    ++worker.done;
    worker.changed.notify_all();
  }
}

void Executor::Work::wait() {
  std::unique_lock lock(worker_->mutex);
  worker_->changed.wait(lock, [this] { return worker_->done >= number_; });
}

}  // namespace dfn

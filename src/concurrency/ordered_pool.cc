#include "concurrency/ordered_pool.h"

#include <system_error>
#include <utility>

namespace dfn {
namespace {

constexpr std::size_t kTasksPerWake = 4;

// The calling thread has work of its own between the tasks it awaits (the
// pipeline walks to the files it adds and files the results), which grows
// with the workers it feeds. Past eight workers that fills its time, and a
// task it ran meanwhile would hold up the results the workers wait to have
// taken; with fewer, the tasks it runs while it waits are a worker's more
// (docs/performance.md has the measurements).
constexpr unsigned kWorkersTheCallerFeeds = 8;

}  // namespace

OrderedPool::OrderedPool(Executor& executor, Run run, Tasks tasks)
    : executor_(executor),
      run_(std::move(run)),
      largeTasks_(tasks == Tasks::Large),
      maxWorkers_(executor.threads() - 1) {}

OrderedPool::~OrderedPool() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  taskAdded_.notify_all();
  for (Executor::Work& worker : workers_) {
    worker.wait();
  }
}

std::size_t OrderedPool::addTask() {
  std::size_t task = 0;
  bool wake = false;
  {
    const std::scoped_lock lock(mutex_);
    task = added_++;
    done_.push_back(false);
    // For small tasks, a sleeping worker is woken once a few tasks wait and
    // no worker is at work, and a worker that claims a task wakes the next
    // (see work()); until then the workers still awake take them, or the
    // calling thread does when it awaits them. Large ones wake one each.
    wake = idle_ > 0 && (largeTasks_ || (running_ == 0 && added_ - claimed_ >= kTasksPerWake));
  }
  if (wake) {
    taskAdded_.notify_one();
  }
  startWorkerIfUseful();
  return task;
}

// A worker is started when a task waits and no worker is free to take it.
void OrderedPool::startWorkerIfUseful() {
  if (workers_.size() >= maxWorkers_) {
    return;
  }
  {
    const std::scoped_lock lock(mutex_);
    if (idle_ > 0 || claimed_ == added_) {
      return;
    }
  }
  try {
    workers_.reserve(maxWorkers_);
    workers_.push_back(executor_.run(
        [this, runner = static_cast<unsigned>(workers_.size() + 1)] { work(runner); }));
  } catch (const std::system_error&) {
    maxWorkers_ = static_cast<unsigned>(workers_.size());  // no more threads to be had
  }
}

void OrderedPool::work(unsigned runner) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    taskAdded_.wait(lock, [this] { return stopping_ || claimed_ < added_; });
    --idle_;
    if (stopping_) {
      return;
    }
    const std::size_t task = claimed_++;
    ++running_;
    const bool wake = idle_ > 0 && added_ - claimed_ >= (largeTasks_ ? 1 : kTasksPerWake);
    lock.unlock();
    if (wake) {
      taskAdded_.notify_one();
    }
    runTask(task, runner);
    lock.lock();
    --running_;
    done_[task - firstKept_] = true;
    if (callerWaits_) {
      taskDone_.notify_all();
    }
  }
}

void OrderedPool::awaitTask(std::size_t task) {
  std::unique_lock lock(mutex_);
  // Rather than wait, the calling thread runs what nobody has claimed, the
  // awaited task first when it is among them (claims go in order); with
  // many workers only that one, and it wakes a worker for the rest.
  const bool runsAny = largeTasks_ || workers_.size() < kWorkersTheCallerFeeds;
  while (!done_[task - firstKept_]) {
    if (claimed_ < added_ && (runsAny || claimed_ == task)) {
      const std::size_t next = claimed_++;
      lock.unlock();
      runTask(next, 0);
      lock.lock();
      done_[next - firstKept_] = true;
    } else {
      if (claimed_ < added_ && idle_ > 0) {
        taskAdded_.notify_one();
      }
      callerWaits_ = true;
      taskDone_.wait(lock);
      callerWaits_ = false;
    }
  }
  done_.pop_front();
  ++firstKept_;
}

}  // namespace dfn

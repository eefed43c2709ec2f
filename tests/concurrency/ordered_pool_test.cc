// OrderedPool: tasks run ahead on workers, their results taken in order.
#include "concurrency/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dfn {
namespace {

// Each task's result is there when it is awaited, whoever ran it, and
// the results are taken in task order; a pool of one thread runs every task
// on the calling thread, each when it is awaited.
TEST(OrderedPool, TakesEachResultInOrderOnAnyNumberOfThreads) {
  for (const auto tasks : {OrderedPool::Tasks::Small, OrderedPool::Tasks::Large}) {
    for (const unsigned threads : {1U, 2U, 3U, 16U}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " +
                   (tasks == OrderedPool::Tasks::Small ? "small" : "large") + " tasks");
      Executor executor(threads);
      constexpr std::size_t kTasks = 500;
      std::vector<std::size_t> results(kTasks, 0);
      std::vector<unsigned> runners(kTasks, 0);
      std::vector<std::atomic<int>> runs(kTasks);
      OrderedPool pool(
          executor,
          [&](std::size_t task, unsigned runner) {
            results[task] = task * task;
            runners[task] = runner;
            ++runs[task];
          },
          tasks);
      std::vector<std::size_t> taken;
      for (std::size_t task = 0; task < kTasks; ++task) {
        EXPECT_EQ(pool.addTask(), task);
        if (task % 7 == 6) {  // take some while more are added
          pool.awaitTask(taken.size());
          taken.push_back(results[taken.size()]);
        }
      }
      while (taken.size() < kTasks) {
        pool.awaitTask(taken.size());
        taken.push_back(results[taken.size()]);
      }
      for (std::size_t task = 0; task < kTasks; ++task) {
        ASSERT_EQ(taken[task], task * task);
        ASSERT_EQ(runs[task].load(), 1);
        ASSERT_LT(runners[task], threads);
      }
      EXPECT_EQ(pool.hasWorkers(), threads > 1);
      EXPECT_LE(executor.started(), threads - 1);
    }
  }
}

// The workers are the executor's: a second pool on it starts no thread.
TEST(OrderedPool, TakesItsWorkersFromTheExecutor) {
  Executor executor(3);
  std::atomic<int> ran = 0;
  for (int round = 0; round < 3; ++round) {
    OrderedPool pool(executor, [&](std::size_t /*task*/, unsigned /*runner*/) { ++ran; });
    for (int task = 0; task < 50; ++task) {
      pool.addTask();
    }
    for (std::size_t task = 0; task < 50; ++task) {
      pool.awaitTask(task);
    }
  }
  EXPECT_EQ(ran.load(), 150);
  EXPECT_LE(executor.started(), 2U);
}

// Destroying the pool with tasks added and not awaited lets the running
// task end and runs none of those not claimed: each task ran at most once,
// and none runs after the destruction.
TEST(OrderedPool, DestructionWithTasksQueuedRunsEachAtMostOnce) {
  Executor executor(2);
  std::mutex mutex;
  std::condition_variable changed;
  bool firstStarted = false;
  bool released = false;
  std::vector<std::atomic<int>> runs(100);
  std::thread releaser;
  {
    OrderedPool pool(executor, [&](std::size_t task, unsigned /*runner*/) {
      ++runs[task];
      if (task == 0) {
        std::unique_lock lock(mutex);
        firstStarted = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
      }
    });
    for (std::size_t task = 0; task < runs.size(); ++task) {
      pool.addTask();
    }
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return firstStarted; });  // a worker holds task 0
    }
    releaser = std::thread([&] {
      const std::scoped_lock lock(mutex);
      released = true;
      changed.notify_all();
    });
  }
  releaser.join();
  int ranInAll = 0;
  for (const std::atomic<int>& each : runs) {
    ASSERT_LE(each.load(), 1);
    ranInAll += each.load();
  }
  EXPECT_EQ(runs[0].load(), 1);
  const int afterTheEnd = ranInAll;
  std::this_thread::yield();
  int ranLater = 0;
  for (const std::atomic<int>& each : runs) {
    ranLater += each.load();
  }
  EXPECT_EQ(ranLater, afterTheEnd);
}

// `run` must not raise: a task that does ends the program, on a worker as on
// the calling thread.
TEST(OrderedPoolDeathTest, ATaskThatRaisesEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const unsigned threads : {1U, 4U}) {
    EXPECT_DEATH(
        {
          Executor executor(threads);
          OrderedPool pool(executor, [](std::size_t /*task*/, unsigned /*runner*/) {
            throw std::runtime_error("raised by a task");
          });
          for (int task = 0; task < 8; ++task) {
            pool.addTask();
          }
          for (std::size_t task = 0; task < 8; ++task) {
            pool.awaitTask(task);
          }
        },
        "");
  }
}

}  // namespace
}  // namespace dfn

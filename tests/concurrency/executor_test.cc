// Executor: work runs on threads kept for the run, each started once.
#include "concurrency/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dfn {
namespace {

// Opened once; waiters return from then on.
class Gate {
 public:
  void open() {
    {
      const std::scoped_lock lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(Executor, StartsNoThreadUntilWorkIsHanded) {
  const Executor one(1);
  EXPECT_EQ(one.threads(), 1U);
  EXPECT_EQ(one.started(), 0U);
  const Executor none(0);
  EXPECT_EQ(none.threads(), 1U);
  const Executor many(8);
  EXPECT_EQ(many.threads(), 8U);
  EXPECT_EQ(many.started(), 0U);
}

// A thread whose work has returned takes the next: work handed one piece
// after another runs on one thread, on another than the caller's.
TEST(Executor, ReusesAFreeThreadForTheNextWork) {
  Executor executor(4);
  std::vector<std::thread::id> ranOn(3);
  for (std::thread::id& id : ranOn) {
    Executor::Work work = executor.run([&id] { id = std::this_thread::get_id(); });
    work.wait();
  }
  EXPECT_EQ(executor.started(), 1U);
  EXPECT_NE(ranOn[0], std::this_thread::get_id());
  EXPECT_EQ(ranOn[1], ranOn[0]);
  EXPECT_EQ(ranOn[2], ranOn[0]);
}

// Work that runs while more is handed keeps its thread; the next gets
// another, and work may hand out work of its own.
TEST(Executor, StartsAThreadForWorkHandedWhileTheOthersRun) {
  Executor executor(4);
  Gate gate;
  std::atomic<int> ran = 0;
  Executor::Work first = executor.run([&] {
    gate.pass();
    ++ran;
  });
  Executor::Work second = executor.run([&] {
    std::optional<Executor::Work> inner;
    inner.emplace(executor.run([&] { ++ran; }));
    inner->wait();
    gate.open();
    ++ran;
  });
  second.wait();
  first.wait();
  EXPECT_EQ(ran.load(), 3);
  EXPECT_EQ(executor.started(), 3U);
}

// Destroying the executor waits for the work that runs, then ends its
// threads; nothing is queued, so nothing handed is lost.
TEST(Executor, DestructionWaitsForTheWorkThatRuns) {
  std::atomic<int> finished = 0;
  Gate gate;
  std::thread opener;
  {
    Executor executor(2);
    for (int piece = 0; piece < 4; ++piece) {
      executor.run([&] {
        gate.pass();
        ++finished;
      });
    }
    opener = std::thread([&] { gate.open(); });
  }
  EXPECT_EQ(finished.load(), 4);
  opener.join();
}

TEST(ExecutorDeathTest, WorkThatRaisesEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Executor executor(2);
        executor.run([] { throw std::runtime_error("raised on a worker"); }).wait();
      },
      "");
}

}  // namespace
}  // namespace dfn

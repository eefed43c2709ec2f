#include "datadir/store_clearing.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "script/section_access.h"
#include "script/section_memory.h"

namespace dfn {
namespace {

using internal::SectionAccess;

// Fewer pairs than this are destroyed faster than a waiting thread wakes.
constexpr std::size_t kPairsPerThread = 512;

std::size_t pairsIn(std::span<const SectionAccess::MadeIn> made) {
  std::size_t pairs = 0;
  for (const SectionAccess::MadeIn& in : made) {
    pairs += in.pairs.size();
  }
  return pairs;
}

// Destroys the pairs of `made` on up to `threads` threads: the later half of
// the lists goes to a thread of `executor`, which halves them again, while this one
// halves the first half, so that no thread wakes more than a few others. The
// pairs made in one memory are destroyed on one thread: they share the
// memory's count of sections, which threads would pass around.
void destroyOn(Executor& executor, unsigned threads, std::span<const SectionAccess::MadeIn> made) {
  if (threads >= 2 && made.size() >= 2 && pairsIn(made) >= 2 * kPairsPerThread) {
    const std::span<const SectionAccess::MadeIn> first = made.first(made.size() / 2);
    const std::span<const SectionAccess::MadeIn> later = made.subspan(first.size());
    const unsigned laterThreads = threads / 2;
    std::optional<Executor::Work> helper;
    try {
      helper.emplace(executor.run(
          [&executor, laterThreads, later] { destroyOn(executor, laterThreads, later); }));
    } catch (const std::system_error&) {  // no thread to be had: here
    } catch (const std::bad_alloc&) {
    }
    if (!helper) {
      destroyOn(executor, 1, later);
    }
    destroyOn(executor, threads - laterThreads, first);
    if (helper) {
      helper->wait();
    }
    return;
  }
  for (const SectionAccess::MadeIn& in : made) {
    SectionAccess::destroyPairs(in.pairs);
  }
}

}  // namespace

void clearStore(SectionStore& store, Executor& executor) {
  SectionAccess::clearWith(store, [&executor](std::span<const SectionAccess::MadeIn> made) {
    destroyOn(executor, executor.threads(), made);
  });
}

// The pairs of a cleared store, destroyed a memory at a time by whichever
// thread takes the memory next.
class ClearingBehind::Emptying final : public ChunkReturns {
 public:
  Emptying(std::vector<SectionAccess::MadeIn> made, std::shared_ptr<SpareChunks> spares)
      : made_(std::move(made)), left_(made_.size()), spares_(std::move(spares)) {}

  bool returnMore() override {
    const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
    if (index >= made_.size()) {
      return false;
    }
    SectionAccess::MadeIn& in = made_[index];
    SectionAccess::destroyPairs(in.pairs);
    in = {};  // the memory goes, its chunks to the spares
    if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      spares_->returnsSettled();
      const std::scoped_lock lock(mutex_);
      done_ = true;
      emptied_.notify_all();
    }
    return true;
  }

  // Empties what no other thread has taken, then waits for those that have.
  void finish() {
    while (returnMore()) {
    }
    std::unique_lock lock(mutex_);
    emptied_.wait(lock, [this] { return done_; });
  }

 private:
  std::vector<SectionAccess::MadeIn> made_;
  std::atomic<std::size_t> next_ = 0;
  std::atomic<std::size_t> left_;
  std::shared_ptr<SpareChunks> spares_;
  std::mutex mutex_;
  std::condition_variable emptied_;
  bool done_ = false;
};

void ClearingBehind::clear(SectionStore& store) {
  wait();
  if (executor_.threads() <= 1) {
    clearStore(store, executor_);
    return;
  }
  std::vector<SectionAccess::MadeIn> made = SectionAccess::clearLeavingMade(store);
  std::erase_if(made, [](const SectionAccess::MadeIn& in) { return in.pairs.empty(); });
  if (made.empty()) {
    return;
  }
  try {
    const std::shared_ptr<SpareChunks> spares = SectionAccess::sparesOf(store);
    emptying_ = std::make_shared<Emptying>(std::move(made), spares);
    spares->expectReturns(emptying_);
  } catch (...) {  // no room or no lock: here
    if (emptying_) {
      emptying_->finish();
      emptying_ = nullptr;
    } else {
      destroyOn(executor_, 1, made);
    }
    return;
  }
  try {
    work_.emplace(executor_.run([emptying = emptying_] { emptying->finish(); }));
  } catch (const std::system_error&) {  // no thread to be had: here
    wait();
  } catch (const std::bad_alloc&) {
    wait();
  }
}

// This thread takes what the other one has not, rather than wait for it.
void ClearingBehind::wait() {
  if (emptying_) {
    emptying_->finish();
    emptying_ = nullptr;
  }
  if (work_) {
    work_->wait();
    work_.reset();
  }
}

}  // namespace dfn

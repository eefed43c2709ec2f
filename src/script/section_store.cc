#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "dfn/records.h"
#include "script/faults.h"
#include "script/section_access.h"
#include "script/section_memory.h"
#include "text/text.h"

namespace dfn {
namespace {

std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

SectionStore::SectionStore(const SectionStore& other) {
  for (const value_type& filed : other.filed_) {
    insertOrReplace(filed.first, filed.second);
  }
}

SectionStore& SectionStore::operator=(const SectionStore& other) {
  if (this != &other) {
    *this = SectionStore(other);
  }
  return *this;
}

// The deque's move makes a new empty map for the moved-from one, so it may
// allocate; the pairs themselves stay where they are, and so does the table
// that points at them.
// NOLINTNEXTLINE(performance-noexcept-move-constructor)
SectionStore::SectionStore(SectionStore&& other)
    : filed_(std::move(other.filed_)),
      slots_(std::exchange(other.slots_, {})),
      sorted_(std::exchange(other.sorted_, {})),
      sortedIsCurrent_(other.sortedIsCurrent_.load(std::memory_order_relaxed)),
      memory_(std::move(other.memory_)),
      lent_(std::exchange(other.lent_, {})) {
  other.filed_.clear();
  other.sortedIsCurrent_.store(true, std::memory_order_relaxed);
}

// NOLINTNEXTLINE(performance-noexcept-move-constructor)
SectionStore& SectionStore::operator=(SectionStore&& other) {
  if (this != &other) {
    clear();
    filed_.swap(other.filed_);
    slots_.swap(other.slots_);
    sorted_.swap(other.sorted_);
    sortedIsCurrent_.store(other.sortedIsCurrent_.load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
    other.sortedIsCurrent_.store(true, std::memory_order_relaxed);
    // Whatever clear() kept for reuse goes to the other store, which is
    // empty now.
    memory_.swap(other.memory_);
    lent_.swap(other.lent_);
  }
  return *this;
}

// Linear probing; the table is never full, so the walk ends.
std::size_t SectionStore::placeOf(std::string_view key, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].filed != nullptr &&
         (slots_[at].hash != hash || slots_[at].filed->first != key)) {
    at = (at + 1) & mask;
  }
  return at;
}

void SectionStore::grow() {
  std::vector<Slot> old =
      std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(16, 2 * slots_.size())));
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.filed != nullptr) {
      std::size_t at = slot.hash & mask;
      while (slots_[at].filed != nullptr) {
        at = (at + 1) & mask;
      }
      slots_[at] = slot;
    }
  }
}

SectionStore::value_type* SectionStore::filedUnder(std::string_view key, std::size_t hash) {
  return slots_.empty() ? nullptr : slots_[placeOf(key, hash)].filed;
}

void SectionStore::fileNew(std::string key, std::size_t hash,
                           std::shared_ptr<const DataSection> section) {
  if (2 * (filed_.size() + 1) > slots_.size()) {
    grow();
  }
  Slot& slot = slots_[placeOf(key, hash)];
  slot = Slot{hash, &filed_.emplace_back(std::move(key), std::move(section))};
  sortedIsCurrent_.store(false, std::memory_order_relaxed);
}

void SectionStore::insertOrReplace(std::string key, std::shared_ptr<const DataSection> section) {
  if (hasLowerAscii(key)) {
    throw std::invalid_argument(faults::storeKeyNotUpperCase(key));
  }
  if (!section) {
    throw std::invalid_argument(std::string(faults::kNullSection));
  }
  const std::size_t hash = hashOf(key);
  if (value_type* filed = filedUnder(key, hash)) {
    filed->second = std::move(section);
    return;
  }
  fileNew(std::move(key), hash, std::move(section));
}

void internal::SectionAccess::insertCopy(SectionStore& store, std::string key,
                                         const DataSection& section) {
  const std::size_t hash = hashOf(key);
  if (SectionStore::value_type* filed = store.filedUnder(key, hash)) {
    // A replacement is made on the heap, where it goes as soon as it is
    // replaced in turn: a header filed over and over keeps one copy, not one
    // per filing, and the store's memory holds at most the first copy of
    // each key.
    filed->second = std::make_shared<DataSection>(section);
    return;
  }
  std::shared_ptr<SectionMemory>& memory = store.memory_;
  if (!memory) {
    memory = std::make_shared<SectionMemory>();
  }
  store.fileNew(std::move(key), hash,
                std::allocate_shared<DataSection>(SectionMemory::Allocator<DataSection>(memory),
                                                  section, InMemory{memory.get()}));
}

std::shared_ptr<SectionMemory> internal::SectionAccess::lentMemory(SectionStore& store,
                                                                   std::size_t index) {
  if (store.lent_.size() <= index) {
    store.lent_.resize(index + 1);
  }
  std::shared_ptr<SectionMemory>& memory = store.lent_[index];
  if (!memory) {
    memory = std::make_shared<SectionMemory>();
  }
  return memory;
}

namespace {

// Each section made in `memory` holds a share in it through its allocator,
// weak references included: when `memory` is the only one, nothing made
// there is alive any more, and it is reused; else it is let go.
void reuseOrRelease(std::shared_ptr<SectionMemory>& memory) {
  if (memory.use_count() == 1) {
    // The count is read without ordering; the fence orders it after the
    // release of the last share, which another thread may have dropped.
    std::atomic_thread_fence(std::memory_order_acquire);
    memory->reuse();
  } else {
    memory.reset();
  }
}

}  // namespace

void SectionStore::clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  filed_.clear();
  sorted_.clear();
  sortedIsCurrent_.store(true, std::memory_order_relaxed);
  reuseOrRelease(memory_);
  for (std::shared_ptr<SectionMemory>& memory : lent_) {
    reuseOrRelease(memory);
  }
}

const SectionStore::value_type* SectionStore::find(std::string_view key) const {
  if (slots_.empty()) {
    return nullptr;
  }
  return slots_[placeOf(key, hashOf(key))].filed;
}

const std::shared_ptr<const DataSection>& SectionStore::at(std::string_view key) const {
  const value_type* found = find(key);
  if (found == nullptr) {
    throw std::out_of_range(std::string(faults::kNoSectionUnderKey));
  }
  return found->second;
}

// std::string compares its bytes as unsigned values, a prefix first. Readers
// on several threads may meet here: the first one sorts under the lock, the
// others wait for it and then see the finished view.
const std::vector<const SectionStore::value_type*>& SectionStore::sortedView() const {
  if (sortedIsCurrent_.load(std::memory_order_acquire)) {
    return sorted_;
  }
  const std::lock_guard<std::mutex> lock(sorting_);
  if (!sortedIsCurrent_.load(std::memory_order_relaxed)) {
    sorted_.clear();
    sorted_.reserve(filed_.size());
    for (const value_type& filed : filed_) {
      sorted_.push_back(&filed);
    }
    std::sort(sorted_.begin(), sorted_.end(), [](const value_type* left, const value_type* right) {
      return left->first < right->first;
    });
    sortedIsCurrent_.store(true, std::memory_order_release);
  }
  return sorted_;
}

SectionStore::Iterator SectionStore::begin() const { return Iterator(sortedView().begin()); }

SectionStore::Iterator SectionStore::end() const { return Iterator(sortedView().end()); }

SectionStore::Iterator SectionStore::lowerBound(std::string_view key) const {
  const std::vector<const value_type*>& sorted = sortedView();
  return Iterator(std::lower_bound(
      sorted.begin(), sorted.end(), key,
      [](const value_type* filed, std::string_view wanted) { return filed->first < wanted; }));
}

}  // namespace dfn

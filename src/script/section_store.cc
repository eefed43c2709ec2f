#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>

#include "dfn/records.h"
#include "script/faults.h"
#include "script/section_access.h"
#include "script/section_memory.h"
#include "text/text.h"

namespace dfn {

using internal::MadePair;
using internal::storeHashOf;

SectionStore::SectionStore(const SectionStore& other) {
  for (const value_type* filed : other.filed_) {
    insertOrReplace(filed->first, filed->second);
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
    : filed_(std::exchange(other.filed_, {})),
      owned_(std::move(other.owned_)),
      made_(std::exchange(other.made_, {})),
      slots_(std::exchange(other.slots_, {})),
      sorted_(std::exchange(other.sorted_, {})),
      sortedIsCurrent_(other.sortedIsCurrent_.load(std::memory_order_relaxed)),
      memory_(std::move(other.memory_)),
      lent_(std::exchange(other.lent_, {})),
      spares_(std::move(other.spares_)) {
  other.owned_.clear();
  other.sortedIsCurrent_.store(true, std::memory_order_relaxed);
}

// NOLINTNEXTLINE(performance-noexcept-move-constructor)
SectionStore& SectionStore::operator=(SectionStore&& other) {
  if (this != &other) {
    clear();
    filed_.swap(other.filed_);
    owned_.swap(other.owned_);
    made_.swap(other.made_);
    slots_.swap(other.slots_);
    sorted_.swap(other.sorted_);
    sortedIsCurrent_.store(other.sortedIsCurrent_.load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
    other.sortedIsCurrent_.store(true, std::memory_order_relaxed);
    // Whatever clear() kept for reuse goes to the other store, which is
    // empty now.
    memory_.swap(other.memory_);
    lent_.swap(other.lent_);
    spares_.swap(other.spares_);
  }
  return *this;
}

SectionStore::~SectionStore() { destroyMade(); }

const std::shared_ptr<SpareChunks>& SectionStore::sparesOf() {
  if (!spares_) {
    spares_ = std::make_shared<SpareChunks>();
  }
  return spares_;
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

namespace {

// Asks for the cache line at `at` ahead of its use.
void prefetch(const void* at) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(at);
#else
  static_cast<void>(at);
#endif
}

// Room for `count` more elements, growing the capacity as push_back would.
template <typename T>
void reserveMore(std::vector<T>& list, std::size_t count) {
  if (list.capacity() - list.size() < count) {
    list.reserve(std::max(list.size() + count, 2 * list.capacity()));
  }
}

}  // namespace

void SectionStore::reserve(std::size_t count) {
  while (2 * (filed_.size() + count) > slots_.size()) {
    grow();
  }
  reserveMore(filed_, count);
}

SectionStore::value_type* SectionStore::filedUnder(std::string_view key, std::size_t hash) {
  return slots_.empty() ? nullptr : slots_[placeOf(key, hash)].filed;
}

void SectionStore::fileNew(value_type* pair, std::size_t hash) {
  slots_[placeOf(pair->first, hash)] = Slot{hash, pair};
  filed_.push_back(pair);
  sortedIsCurrent_.store(false, std::memory_order_relaxed);
}

void SectionStore::insertOrReplace(std::string key, std::shared_ptr<const DataSection> section) {
  if (hasLowerAscii(key)) {
    throw std::invalid_argument(faults::storeKeyNotUpperCase(key));
  }
  if (!section) {
    throw std::invalid_argument(std::string(faults::kNullSection));
  }
  const std::size_t hash = storeHashOf(key);
  if (value_type* filed = filedUnder(key, hash)) {
    filed->second = std::move(section);
    return;
  }
  reserve(1);
  value_type& pair = owned_.emplace_back(std::move(key), std::move(section));
  fileNew(&pair, hash);
}

MadePair internal::SectionAccess::makePair(const std::shared_ptr<SectionMemory>& memory,
                                           std::string key, const DataSection& section) {
  // The pair goes right before its section, so that both are read together
  // when the store is cleared.
  void* place = memory->make(sizeof(SectionStore::value_type), alignof(SectionStore::value_type));
  std::shared_ptr<const DataSection> copy = std::allocate_shared<DataSection>(
      SectionMemory::Allocator<DataSection>(memory), section, InMemory{memory.get()});
  const std::size_t hash = storeHashOf(key);
  return {hash, ::new (place) SectionStore::value_type(std::move(key), std::move(copy))};
}

void internal::SectionAccess::destroyPair(const MadePair& made) { std::destroy_at(made.pair); }

void internal::SectionAccess::adopt(SectionStore& store,
                                    const std::shared_ptr<SectionMemory>& memory,
                                    std::span<const MadePair> pairs) {
  std::vector<SectionStore::value_type*>* list = nullptr;
  try {
    store.reserve(pairs.size());
    // The list of `memory`, else one a memory left when the store was
    // cleared, else a new one.
    auto in = std::find_if(store.made_.begin(), store.made_.end(),
                           [&](const SectionStore::MadeIn& each) { return each.memory == memory; });
    if (in == store.made_.end()) {
      in = std::find_if(store.made_.begin(), store.made_.end(),
                        [](const SectionStore::MadeIn& each) { return each.memory == nullptr; });
    }
    if (in == store.made_.end()) {
      in = store.made_.insert(in, SectionStore::MadeIn{nullptr, {}});
    }
    in->memory = memory;
    list = &in->pairs;
    reserveMore(*list, pairs.size());
  } catch (...) {
    for (const MadePair& made : pairs) {
      destroyPair(made);
    }
    throw;
  }
  // The pairs were written on other threads: only the table is read here,
  // and a pair's key only when a filed key has its hash. The table's places
  // are fetched a few pairs ahead, so that their misses overlap.
  std::vector<SectionStore::Slot>& slots = store.slots_;
  const std::size_t mask = slots.size() - 1;
  // The list itself was written on another core: it is fetched further
  // ahead still.
  constexpr std::size_t kAhead = 32;
  constexpr std::size_t kListAhead = 2 * kAhead;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + kListAhead < pairs.size()) {
      prefetch(&pairs[i + kListAhead]);
    }
    if (i + kAhead < pairs.size()) {
      prefetch(&slots[pairs[i + kAhead].hash & mask]);
    }
    const MadePair& made = pairs[i];
    // placeOf's probe, with the key's bytes read only where a hash matches:
    // a view of the key would read the pair itself, a miss for every pair.
    std::size_t at = made.hash & mask;
    while (slots[at].filed != nullptr &&
           (slots[at].hash != made.hash || slots[at].filed->first != made.pair->first)) {
      at = (at + 1) & mask;
    }
    if (SectionStore::value_type* filed = slots[at].filed) {
      filed->second = std::move(made.pair->second);
      destroyPair(made);
    } else {
      slots[at] = SectionStore::Slot{made.hash, made.pair};
      store.filed_.push_back(made.pair);
      list->push_back(made.pair);
    }
  }
  if (!pairs.empty()) {
    store.sortedIsCurrent_.store(false, std::memory_order_relaxed);
  }
}

void internal::SectionAccess::insertCopy(SectionStore& store, std::string key,
                                         const DataSection& section) {
  const std::size_t hash = storeHashOf(key);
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
    memory = std::make_shared<SectionMemory>(store.sparesOf());
  }
  const MadePair made = makePair(memory, std::move(key), section);
  adopt(store, memory, {&made, 1});
}

std::shared_ptr<SectionMemory> internal::SectionAccess::lentMemory(SectionStore& store,
                                                                   std::size_t index) {
  if (store.lent_.size() <= index) {
    store.lent_.resize(index + 1);
  }
  std::shared_ptr<SectionMemory>& memory = store.lent_[index];
  if (!memory) {
    memory = std::make_shared<SectionMemory>(store.sparesOf());
  }
  return memory;
}

std::size_t internal::SectionAccess::spareBytes(SectionStore& store) {
  return store.spares_ ? store.spares_->bytes() : 0;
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

void SectionStore::destroyMade() {
  for (const MadeIn& in : made_) {
    internal::SectionAccess::destroyPairs(in.pairs);
  }
  forgetMade();
}

// The lists keep their room for the next filing, free for any memory: the
// memories may be let go at the clear.
void SectionStore::forgetMade() {
  for (MadeIn& in : made_) {
    in.memory = nullptr;
    in.pairs.clear();
  }
}

// The pairs, their sections and the strings on the heap they free lie in
// memory other threads wrote: each is fetched ahead, the pair and the
// section (made right after it) first, then the strings they point to.
void internal::SectionAccess::destroyPairs(std::span<SectionStore::value_type* const> pairs) {
  constexpr std::size_t kFar = 16;
  constexpr std::size_t kNear = 8;
  constexpr std::size_t kLine = 64;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + kFar < pairs.size()) {
      const auto* pair = reinterpret_cast<const char*>(pairs[i + kFar]);  // NOLINT: raw bytes
      prefetch(pair);
      prefetch(pair + kLine);
      prefetch(pair + 2 * kLine);
    }
    if (i + kNear < pairs.size()) {
      const SectionStore::value_type& pair = *pairs[i + kNear];
      prefetch(pair.first.data());
      if (pair.second) {  // a reader may have released it
        prefetch(pair.second->header_.data());
      }
    }
    std::destroy_at(pairs[i]);
  }
}

void SectionStore::clear() {
  destroyMade();
  clearRest();
}

void internal::SectionAccess::clearWith(SectionStore& store, const DestroyPairs& destroy) {
  destroy(store.made_);
  store.forgetMade();
  store.clearRest();
}

std::vector<internal::SectionAccess::MadeIn> internal::SectionAccess::clearLeavingMade(
    SectionStore& store) {
  std::vector<MadeIn> made = std::exchange(store.made_, {});
  store.clearRest();  // the shares in `made` keep those memories from reuse
  return made;
}

void SectionStore::clearRest() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  filed_.clear();
  owned_.clear();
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
  return slots_[placeOf(key, storeHashOf(key))].filed;
}

const std::shared_ptr<const DataSection>& SectionStore::at(std::string_view key) const {
  const value_type* found = find(key);
  if (found == nullptr) {
    throw std::out_of_range(std::string(faults::kNoSectionUnderKey));
  }
  return found->second;
}

namespace {

using internal::OrderedKey;

// The bytes of `key` from `from` on, eight of them, as a big-endian number.
std::uint64_t keyWord(std::string_view key, std::size_t from) {
  std::array<unsigned char, sizeof(std::uint64_t)> bytes{};
  if (from < key.size()) {
    std::memcpy(bytes.data(), key.data() + from, std::min(bytes.size(), key.size() - from));
  }
  std::uint64_t word = 0;
  for (const unsigned char byte : bytes) {
    word = (word << 8U) | byte;
  }
  return word;
}

// The store's order, that of std::string: bytes compared as unsigned
// values, a key before the longer keys it is a prefix of. Keys that differ
// in their first 16 bytes compare as their numbers do, a shorter key's
// zeros coming no later than the other's bytes; the others compare in full.
bool before(const OrderedKey& left, const OrderedKey& right) {
  if (left.head != right.head) {
    return left.head < right.head;
  }
  if (left.tail != right.tail) {
    return left.tail < right.tail;
  }
  return left.pair->first < right.pair->first;
}

// Pairs are read in filing order, which is their order in memory: the pair
// a few ahead is fetched into the cache while this one is read.
constexpr std::size_t kPrefetchAhead = 16;

// Fewer pairs are put in order on the calling thread alone.
constexpr std::size_t kPairsToOrderInParallel = 16384;

// `filed` into `sorted`, in key order. On several threads, each orders a run
// of them, and neighbouring runs are merged, pairwise, in rounds.
void sortKeys(const std::vector<SectionStore::value_type*>& filed,
              std::vector<const SectionStore::value_type*>& sorted, unsigned width,
              const internal::SectionAccess::RunEach& runEach, std::vector<OrderedKey>& keys) {
  keys.resize(filed.size());
  const std::size_t runs =
      filed.size() < kPairsToOrderInParallel ? 1 : std::clamp<std::size_t>(width, 1, 64);
  const auto runStart = [&](std::size_t run) { return filed.size() * run / runs; };
  const auto at = [&](std::size_t run) {
    return keys.begin() + static_cast<std::ptrdiff_t>(runStart(std::min(run, runs)));
  };
  runEach(runs, [&](std::size_t run) {
    const std::size_t to = runStart(run + 1);
    for (std::size_t index = runStart(run); index < to; ++index) {
      if (index + kPrefetchAhead < to) {
        __builtin_prefetch(filed[index + kPrefetchAhead]);
      }
      const std::string& key = filed[index]->first;
      keys[index] = {keyWord(key, 0), keyWord(key, sizeof(std::uint64_t)), filed[index]};
    }
    std::sort(at(run), at(run + 1), before);
  });
  for (std::size_t merged = 1; merged < runs; merged *= 2) {
    runEach((runs + 2 * merged - 1) / (2 * merged), [&](std::size_t merge) {
      const std::size_t first = 2 * merged * merge;
      std::inplace_merge(at(first), at(first + merged), at(first + 2 * merged), before);
    });
  }
  sorted.resize(filed.size());
  runEach(runs, [&](std::size_t run) {
    const std::size_t to = runStart(run + 1);
    for (std::size_t index = runStart(run); index < to; ++index) {
      sorted[index] = keys[index].pair;
    }
  });
}

void runInTurn(std::size_t count, const std::function<void(std::size_t)>& task) {
  for (std::size_t index = 0; index < count; ++index) {
    task(index);
  }
}

}  // namespace

const std::vector<const SectionStore::value_type*>& SectionStore::sortedView() const {
  std::vector<OrderedKey> keys;
  return internal::SectionAccess::sortedView(*this, 1, runInTurn, keys);
}

// Readers on several threads may meet here: the first one sorts under the
// lock, the others wait for it and then see the finished view.
const std::vector<const SectionStore::value_type*>& internal::SectionAccess::sortedView(
    const SectionStore& store, unsigned width, const RunEach& runEach,
    std::vector<OrderedKey>& keys) {
  if (store.sortedIsCurrent_.load(std::memory_order_acquire)) {
    return store.sorted_;
  }
  const std::lock_guard<std::mutex> lock(store.sorting_);
  if (!store.sortedIsCurrent_.load(std::memory_order_relaxed)) {
    sortKeys(store.filed_, store.sorted_, width, runEach, keys);
    store.sortedIsCurrent_.store(true, std::memory_order_release);
  }
  return store.sorted_;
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

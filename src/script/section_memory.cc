#include "script/section_memory.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "script/system_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define DFN_ADDRESS_SANITIZER 1  // NOLINT(cppcoreguidelines-macro-usage): for #if
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DFN_ADDRESS_SANITIZER 1  // NOLINT(cppcoreguidelines-macro-usage): for #if
#endif
#endif
#if defined(DFN_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace dfn {
namespace {

// Large enough that a filing maps few of them, small enough that a memory
// that files little takes little: its pages are faulted in only as they are
// written. The chunks take small pages, with no advice for huge ones: a huge
// page is cleared whole at its first touch, and a virtual machine whose host
// takes back the guest's free memory (free page reporting) hands out huge
// pages from just the blocks it took back, so that each first touch waits for
// the host (docs/performance.md, "Fresh memory", has the measurements).
constexpr std::size_t kChunkSize = std::size_t{2} << 20;
// Larger requests get a block of their own, so that a chunk never wastes
// more than a quarter of itself at its end.
constexpr std::size_t kLargeRequest = kChunkSize / 4;

#if defined(DFN_ADDRESS_SANITIZER)
constexpr bool kHoldBackReusedChunks = true;
void poison(const std::byte* at, std::size_t size) { ASAN_POISON_MEMORY_REGION(at, size); }
void unpoison(const std::byte* at, std::size_t size) { ASAN_UNPOISON_MEMORY_REGION(at, size); }
#else
constexpr bool kHoldBackReusedChunks = false;
void poison(const std::byte* /*at*/, std::size_t /*size*/) {}
void unpoison(const std::byte* /*at*/, std::size_t /*size*/) {}
#endif
// 64 MiB of chunks, a quarter of the sanitizer's own quarantine of freed
// heap memory.
constexpr std::size_t kHeldBackChunks = 32;

#if defined(NDEBUG)
constexpr bool kCountLive = false;
#else
constexpr bool kCountLive = true;
#endif

// How many bytes `at` lies before the next multiple of `alignment`.
std::size_t paddingFor(const std::byte* at, std::size_t alignment) {
  const auto address = reinterpret_cast<std::uintptr_t>(at);  // NOLINT: alignment arithmetic
  return static_cast<std::size_t>(-address & (std::uintptr_t{alignment} - 1));
}

}  // namespace

void SectionMemory::FreeBytes::operator()(std::byte* bytes) const { internal::freeAligned(bytes); }

// A chunk taken later at the same place must not find the shadow poisoned.
void SectionMemory::ReleaseChunk::operator()(std::byte* chunk) const {
  unpoison(chunk, kChunkSize);
  internal::releaseChunk(chunk, kChunkSize);
}

SectionMemory::Chunk SectionMemory::makeChunk() {
  auto* chunk = static_cast<std::byte*>(internal::takeChunk(kChunkSize));
  if (chunk == nullptr) {
    throw std::bad_alloc();
  }
  poison(chunk, kChunkSize);
  return Chunk(chunk);
}

SectionMemory::Bytes SectionMemory::allocateBytes(std::size_t size, std::size_t alignment) {
  alignment = std::max(alignment, alignof(std::max_align_t));
  if (size > SIZE_MAX - alignment) {
    throw std::bad_alloc();
  }
  const std::size_t rounded = (size + alignment - 1) & ~(alignment - 1);  // as aligned_alloc wants
  void* bytes = internal::allocateAligned(rounded, alignment);
  if (bytes == nullptr) {
    throw std::bad_alloc();
  }
  return Bytes(static_cast<std::byte*>(bytes));
}

// Under AddressSanitizer the chunks are held back, poisoned, as reused ones
// are, so that a view kept into them is reported rather than read from
// whatever is mapped there later.
SectionMemory::~SectionMemory() {
  if constexpr (kHoldBackReusedChunks) {
    if (spares_) {
      for (Chunk& chunk : heldBack_) {
        chunks_.push_back(std::move(chunk));
      }
      spares_->holdBack(chunks_);
    }
  } else {
    giveBack(chunks_);
  }
}

void SpareChunks::holdBack(std::vector<SectionMemory::Chunk>& chunks) noexcept {
  std::vector<SectionMemory::Chunk> oldest;  // let go outside the lock
  try {
    const std::scoped_lock lock(mutex_);
    for (SectionMemory::Chunk& chunk : chunks) {
      poison(chunk.get(), kChunkSize);
      heldBack_.push_back(std::move(chunk));
    }
    while (heldBack_.size() > kHeldBackChunks) {
      oldest.push_back(std::move(heldBack_.front()));
      heldBack_.pop_front();
    }
  } catch (const std::bad_alloc&) {  // no room to hold them: they go
  } catch (const std::system_error&) {
  }
  chunks.clear();
}

// Chunks are given back poisoned: whoever takes them unpoisons what it hands
// out. Giving back only moves pointers; where it cannot make room, the
// chunks go.
void SectionMemory::giveBack(std::vector<Chunk>& chunks) {
  for (const Chunk& chunk : chunks) {
    poison(chunk.get(), kChunkSize);
  }
  if (spares_ && !chunks.empty()) {
    try {
      const std::scoped_lock lock(spares_->mutex_);
      spares_->chunks_.reserve(spares_->chunks_.size() + chunks.size());
      for (Chunk& chunk : chunks) {
        spares_->chunks_.push_back(std::move(chunk));
      }
      if (spares_->expected_) {
        spares_->returned_.notify_all();
      }
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
  }
  chunks.clear();
}

std::size_t SpareChunks::bytes() {
  const std::scoped_lock lock(mutex_);
  return chunks_.size() * kChunkSize;
}

void SpareChunks::expectReturns(std::shared_ptr<ChunkReturns> returns) {
  const std::scoped_lock lock(mutex_);
  expected_ = std::move(returns);
}

void SpareChunks::returnsSettled() noexcept {
  std::shared_ptr<ChunkReturns> settled;  // let go outside the lock
  const std::scoped_lock lock(mutex_);
  settled = std::exchange(expected_, nullptr);
  returned_.notify_all();
}

SectionMemory::Chunk SpareChunks::take() {
  std::unique_lock lock(mutex_);
  while (chunks_.empty() && expected_) {
    const std::shared_ptr<ChunkReturns> returns = expected_;
    lock.unlock();
    const bool gave = returns->returnMore();
    lock.lock();
    if (!gave) {
      returned_.wait(lock, [this] { return !chunks_.empty() || !expected_; });
    }
  }
  if (chunks_.empty()) {
    return nullptr;
  }
  SectionMemory::Chunk chunk = std::move(chunks_.back());
  chunks_.pop_back();
  return chunk;
}

void SectionMemory::reuse() {
  assert(live_.load(std::memory_order_acquire) == 0 && "reused while a section made in it lives");
  large_.clear();
  if constexpr (kHoldBackReusedChunks) {
    for (Chunk& chunk : chunks_) {
      poison(chunk.get(), kChunkSize);
      heldBack_.push_back(std::move(chunk));
    }
    chunks_.clear();
    std::vector<Chunk> oldest;
    while (heldBack_.size() > kHeldBackChunks) {
      oldest.push_back(std::move(heldBack_.front()));
      heldBack_.pop_front();
    }
    giveBack(oldest);
  } else if (spares_) {
    giveBack(chunks_);
  } else {
    for (const Chunk& chunk : chunks_) {
      poison(chunk.get(), kChunkSize);
    }
  }
  current_ = 0;
  next_ = chunks_.empty() ? nullptr : chunks_.front().get();
  end_ = chunks_.empty() ? nullptr : next_ + kChunkSize;
}

void SectionMemory::nextChunk() {
  // current_ moves on only once its chunk is there: when making it raises,
  // the memory stays as it was.
  const std::size_t next = next_ == nullptr ? current_ : current_ + 1;
  if (next == chunks_.size()) {
    Chunk chunk = spares_ ? spares_->take() : nullptr;
    chunks_.push_back(chunk ? std::move(chunk) : makeChunk());
  }
  current_ = next;
  next_ = chunks_[current_].get();
  end_ = next_ + kChunkSize;
}

void* SectionMemory::handOut(std::size_t bytes, std::size_t alignment) {
  if (bytes > kLargeRequest || alignment > alignof(std::max_align_t)) {
    large_.push_back(allocateBytes(bytes, alignment));
    return large_.back().get();
  }
  if (next_ == nullptr ||
      paddingFor(next_, alignment) + bytes > static_cast<std::size_t>(end_ - next_)) {
    nextChunk();
  }
  std::byte* at = next_ + paddingFor(next_, alignment);
  next_ = at + bytes;
  unpoison(at, bytes);
  return at;
}

void* SectionMemory::make(std::size_t bytes, std::size_t alignment) {
  return handOut(bytes, alignment);
}

void* SectionMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  void* at = handOut(bytes, alignment);
  if constexpr (kCountLive) {
    live_.fetch_add(1, std::memory_order_relaxed);
  }
  return at;
}

void SectionMemory::do_deallocate(void* /*pointer*/, std::size_t /*bytes*/,
                                  std::size_t /*alignment*/) {
  if constexpr (kCountLive) {
    live_.fetch_sub(1, std::memory_order_release);
  }
}

}  // namespace dfn

// The memory the section store makes its filed sections in.
//
// Filed sections are made one after another and die together when the store
// is cleared, so their memory is handed out from large chunks in order and
// is taken back all at once: giving back one allocation does nothing. The
// chunks are kept for the next round of filing, which saves the allocator's
// work and the page faults of fresh memory. Releasing a single section early
// (a replaced one) keeps its bytes until the memory is reused or destroyed,
// so the memory holds at most what the sections filed since then took.
//
// Only one thread may allocate; giving back does nothing, so sections made in
// it may be released on any thread. reuse() must only be called when nothing
// made in the memory is alive; a debug build counts what is and asserts it.
// Nothing raises but std::bad_alloc.
//
// Under AddressSanitizer, memory not handed out is poisoned: a chunk when it
// is made, every chunk when the memory is reused, and each allocation is
// unpoisoned as it is handed out. A reused chunk is held back, poisoned, for
// a while (up to 32 chunks, the oldest going first), and new chunks serve
// instead, so that a view kept across a clear reads poisoned bytes, not the
// sections filed after it, and the sanitizer reports it; so are the chunks
// of a memory that goes, when it has spares.
#ifndef DFN_SCRIPT_SECTION_MEMORY_H
#define DFN_SCRIPT_SECTION_MEMORY_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "dfn/pmr.h"

namespace dfn {

class SpareChunks;

class SectionMemory final : public pmr::memory_resource {
 public:
  // An allocator for std::allocate_shared whose copies keep the memory alive,
  // so that a section shared elsewhere outlives the store that made it.
  template <typename T>
  class Allocator {
   public:
    using value_type = T;

    explicit Allocator(std::shared_ptr<SectionMemory> memory) : memory_(std::move(memory)) {}
    template <typename U>
    Allocator(const Allocator<U>& other) noexcept : memory_(other.memory()) {}  // NOLINT: rebinding

    T* allocate(std::size_t count) {
      return static_cast<T*>(memory_->allocate(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* pointer, std::size_t count) noexcept {
      memory_->deallocate(pointer, count * sizeof(T), alignof(T));
    }
    const std::shared_ptr<SectionMemory>& memory() const { return memory_; }

    template <typename U>
    friend bool operator==(const Allocator& left, const Allocator<U>& right) {
      return left.memory_ == right.memory();
    }

   private:
    std::shared_ptr<SectionMemory> memory_;
  };

  SectionMemory() = default;
  // A memory that takes chunks from `spares` before it maps fresh ones, and
  // gives its chunks there when it is reused or destroyed.
  explicit SectionMemory(std::shared_ptr<SpareChunks> spares) : spares_(std::move(spares)) {}
  SectionMemory(const SectionMemory&) = delete;
  SectionMemory& operator=(const SectionMemory&) = delete;
  SectionMemory(SectionMemory&&) = delete;
  SectionMemory& operator=(SectionMemory&&) = delete;
  ~SectionMemory() override;

  // Hands out the chunks anew from their start (its own, or spare ones);
  // the large blocks go.
  void reuse();

  // `bytes` for an object that its maker destroys before reuse() and never
  // gives back: handed out as allocate() does, but not counted as alive.
  void* make(std::size_t bytes, std::size_t alignment);

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const pmr::memory_resource& other) const noexcept override {
    return &other == this;
  }

  friend class SpareChunks;

  struct ReleaseChunk {
    void operator()(std::byte* chunk) const;
  };
  using Chunk = std::unique_ptr<std::byte, ReleaseChunk>;
  struct FreeBytes {
    void operator()(std::byte* bytes) const;
  };
  using Bytes = std::unique_ptr<std::byte, FreeBytes>;

  // A chunk of fresh memory: mapped where the system maps memory, taking no
  // more address space than its size; elsewhere a plain allocation at a
  // multiple of its size. Raises std::bad_alloc when there is no room.
  static Chunk makeChunk();
  // `size` bytes aligned to `alignment` (a power of two); raises
  // std::bad_alloc when there is no room.
  static Bytes allocateBytes(std::size_t size, std::size_t alignment);
  // Moves to the next chunk, taking or making it when there is none.
  void nextChunk();
  // Gives `chunks` to the spares, or lets them go when there are none.
  void giveBack(std::vector<Chunk>& chunks);
  // What allocate() hands out, uncounted.
  void* handOut(std::size_t bytes, std::size_t alignment);

  std::vector<Chunk> chunks_;  // of kChunkSize bytes each
  std::vector<Bytes> large_;   // one per large or over-aligned request
  std::size_t current_ = 0;    // the chunk being handed out, when chunks_ has it
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  // Reused chunks held back under AddressSanitizer, the oldest first.
  std::deque<Chunk> heldBack_;
  std::shared_ptr<SpareChunks> spares_;
  // What is handed out and not given back, counted in debug builds only;
  // given back on any thread.
  std::atomic<std::size_t> live_ = 0;
};

// What empties memories of a store elsewhere (see SpareChunks::expectReturns).
//
// This is the hook by which a layer above empties a store behind the
// filing: the checker's own code never implements it. The category check
// does (ClearingBehind in datadir/store_clearing.cc destroys the sections of
// the category before on other threads, and a memory short of a chunk calls
// returnMore() to empty one more of them on its own thread), which this
// layer cannot do itself, as it starts no thread.
class ChunkReturns {
 public:
  ChunkReturns() = default;
  ChunkReturns(const ChunkReturns&) = delete;
  ChunkReturns& operator=(const ChunkReturns&) = delete;
  ChunkReturns(ChunkReturns&&) = delete;
  ChunkReturns& operator=(ChunkReturns&&) = delete;
  virtual ~ChunkReturns() = default;
  // Empties one more of the memories on the calling thread, which gives its
  // chunks to the spares; false when every one is taken. Raises nothing.
  virtual bool returnMore() = 0;
};

// Chunks that the memories of one store no longer use, for any of them to
// take again, so that a memory that needs more chunks than it had before
// takes those another one gave back instead of mapping fresh memory, whose
// pages the system must clear first. Any thread may give and take.
class SpareChunks {
 public:
  SpareChunks() = default;
  SpareChunks(const SpareChunks&) = delete;
  SpareChunks& operator=(const SpareChunks&) = delete;
  SpareChunks(SpareChunks&&) = delete;
  SpareChunks& operator=(SpareChunks&&) = delete;
  ~SpareChunks() = default;

  // The bytes of the chunks held now; others may be taking or giving some.
  std::size_t bytes();

  // Memories of the store are being emptied on other threads, and their
  // chunks will come here: until returnsSettled(), a memory that needs a
  // chunk while none is spare has `returns` give back more (on the
  // memory's thread), and waits for them once it has none left to give,
  // instead of mapping fresh memory. So emptying them beside the filing of
  // the next sections takes no more memory than emptying them first. One
  // expectation at a time; it must be settled also when the chunks never
  // come (something made in their memory is held elsewhere).
  // expectReturns() raises std::system_error when the lock cannot be taken;
  // returnsSettled() ends the program then, as the waiters would wait for
  // ever. Called by whoever implements ChunkReturns (see there): the
  // clearing of datadir/store_clearing.cc.
  void expectReturns(std::shared_ptr<ChunkReturns> returns);
  void returnsSettled() noexcept;

 private:
  friend class SectionMemory;
  // A spare chunk, while returns are expected the first one to come; null
  // when none is spare and none is expected.
  SectionMemory::Chunk take();
  // Under AddressSanitizer: the chunks of a memory that goes, held back
  // poisoned for a while (up to 32, the oldest going first) and never handed
  // out again.
  void holdBack(std::vector<SectionMemory::Chunk>& chunks) noexcept;

  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<SectionMemory::Chunk> chunks_;
  std::shared_ptr<ChunkReturns> expected_;  // null: no returns expected
  std::deque<SectionMemory::Chunk> heldBack_;
};

}  // namespace dfn

#endif  // DFN_SCRIPT_SECTION_MEMORY_H

// How the checker fills its sections and files them: the library's own side
// of DataSection and SectionStore.
//
// The checker fills one section per file, reopening it at each "{" line, and
// files an exact-size copy of it in the store's own memory at each "}" line.
// Appending to a section, shrinking or reopening it invalidates the KeyValue
// views it gave before. Line numbers count from 0.
#ifndef DFN_SCRIPT_SECTION_ACCESS_H
#define DFN_SCRIPT_SECTION_ACCESS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/pmr.h"
#include "dfn/records.h"
#include "tags/decoded_entry.h"

namespace dfn::internal {

// One entry as a section keeps it. Offsets of the texts are relative to
// `text`, the start of the entry's run in the section's text: the raw line,
// then the upper-cased copies it needed. An entry line has at most
// kMaxEntryLine bytes, so that the two flags fit beside its length, in one
// word written once. The entry's line is kept as its distance from the
// section's "{" line, which is short in every real file; a line further
// away, or before it, is kept in full in the 8 bytes of the text right
// before the entry's run, and its distance reads kFarLine. So the entry
// takes 24 bytes and a size.
struct StoredEntry {
  static constexpr std::uint16_t kRawLengthMask = 0x3FFF;
  static constexpr std::uint16_t kTagTextIsUpper = 0x4000;
  static constexpr std::uint16_t kConvertedIsEmpty = 0x8000;  // else as long as the value
  static constexpr std::uint32_t kFarLine = 0xFFFFFFFF;

  std::size_t text;
  std::uint32_t lineDistance;
  std::int32_t convertedNumber;
  std::uint16_t rawLengthAndFlags;
  std::uint16_t keyOffset;
  std::uint16_t keyLength;
  std::uint16_t valueOffset;
  std::uint16_t valueLength;
  std::uint16_t upperKeyOffset;
  std::uint16_t convertedOffset;
  std::int16_t tagId;
};
static_assert(sizeof(StoredEntry) == sizeof(std::size_t) + 24);

// The longest entry line a section stores: the longest line the line reader
// hands out is shorter.
inline constexpr std::size_t kMaxEntryLine = StoredEntry::kRawLengthMask;

// Where DataSection(other, InMemory{memory}) makes its buffers; `memory` must
// outlive the section.
struct InMemory {
  pmr::memory_resource* memory;
};

// The hash the store files a key under; a thread that files for a store
// computes it, so that the store's thread need not read the key.
inline std::size_t storeHashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

// A pair made for a store by a thread that checks files for it (see
// SectionAccess::makePair), with its key's hash.
struct MadePair {
  std::size_t hash;
  SectionStore::value_type* pair;
};

// A filed pair in key order: the first 16 bytes of its key as two
// big-endian numbers, zero after the key's end, so that most comparisons do
// not reach the key itself.
struct OrderedKey {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  const SectionStore::value_type* pair = nullptr;
};

class SectionAccess {
 public:
  // Appends the entry read from `line` (the cleaned line decoding saw; the
  // views of `decoded` lie inside it) at `lineNumber`. The text is copied.
  // Raises std::length_error, and appends nothing, when `line` is longer
  // than kMaxEntryLine bytes.
  static void appendEntry(DataSection& section, std::string_view line, std::int64_t lineNumber,
                          const DecodedEntry& decoded);

  // Gives back the slack of the growable buffers once no entry will follow.
  static void shrinkToFit(DataSection& section);

  // Empties `section` and makes it a new one with `header` at `lineNumber`
  // of the same file; its buffers keep their capacity for the entries to
  // come.
  static void reopen(DataSection& section, std::string_view header, std::int64_t lineNumber);

  // Files an exact-size copy of `section` under `key` (an upper-cased
  // header), as insertOrReplace does. The first copy under a key is made in
  // the store's own memory, which is taken back all at once: when the store
  // is cleared and none of the sections made in it is held elsewhere (else
  // with the last of them). So its bytes stay taken until then even when the
  // copy is replaced; a replacement is made on the heap and released as
  // usual.
  static void insertCopy(SectionStore& store, std::string key, const DataSection& section);
  // The memory the `index`th thread that checks files for `store` makes
  // its sections in, kept by the store and reused, as its own, when it is
  // cleared and nothing made there is alive. Called on the store's thread.
  static std::shared_ptr<SectionMemory> lentMemory(SectionStore& store, std::size_t index);
  // The bytes of memory the store's memories have given back and not taken
  // again: what a filing can take before fresh memory is mapped.
  static std::size_t spareBytes(SectionStore& store);

  // Makes, in `memory`, the pair that files an exact-size copy of `section`
  // under `key` (an upper-cased header), the copy's buffers in `memory` too.
  // The pair is the caller's until adopt() takes it; unadopted, it is
  // destroyed with destroyPair(). `memory` must be one of a store's lent
  // memories, or live as long as the pair.
  static MadePair makePair(const std::shared_ptr<SectionMemory>& memory, std::string key,
                           const DataSection& section);
  static void destroyPair(const MadePair& made);
  // Files the pairs, all made in `memory`, in `store` in their order, as insertOrReplace would:
  // a pair whose key is filed gives its section to the filed pair and is
  // destroyed; the others are filed themselves and destroyed when the store
  // is cleared. The store takes every pair, also when it raises
  // std::bad_alloc: then it has filed none of them and destroyed them all;
  // it holds a share in `memory` until it is cleared.
  static void adopt(SectionStore& store, const std::shared_ptr<SectionMemory>& memory,
                    std::span<const MadePair> pairs);
  // Destroys `pairs`, made in the store's memories. Threads may destroy
  // apart pairs at once.
  static void destroyPairs(std::span<SectionStore::value_type* const> pairs);
  // Clears `store` as clear() does, but has `destroy` destroy the pairs made
  // in its memories, given by memory (with destroyPairs, on any threads, all
  // of them before it returns); `destroy` must not raise.
  using MadeIn = SectionStore::MadeIn;
  using DestroyPairs = std::function<void(std::span<const MadeIn> made)>;
  static void clearWith(SectionStore& store, const DestroyPairs& destroy);
  // Empties `store` as clear() does at once, but leaves the pairs made in
  // its memories to the caller, by memory, each list with a share in its
  // memory: the caller destroys them (destroyPairs, on any thread) before it
  // lets the shares go. Those memories are not reused by the store; their
  // chunks go to the spares when the last share goes. Filing may go on
  // meanwhile.
  static std::vector<MadeIn> clearLeavingMade(SectionStore& store);
  // The spares of the store's memories (see SpareChunks).
  static std::shared_ptr<SpareChunks> sparesOf(SectionStore& store) { return store.sparesOf(); }

  // The pairs of `store` in key order, the order its iterators go in, put
  // in that order when it is out of date by `runEach` on `width` threads:
  // runEach(count, task) runs task(0) to task(count - 1), in any order and
  // on any threads, and returns once all have run. `keys` is working
  // memory, which a caller that sorts store after store keeps, so that each
  // sort does not touch fresh memory. The view is the one begin() reads,
  // and valid until the store changes.
  using RunEach =
      std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;
  static const std::vector<const SectionStore::value_type*>& sortedView(
      const SectionStore& store, unsigned width, const RunEach& runEach,
      std::vector<OrderedKey>& keys);
};

}  // namespace dfn::internal

#endif  // DFN_SCRIPT_SECTION_ACCESS_H

// The loaded form of the script data: entries, sections and the run's context.
//
// A DataSection holds the text of its entry lines in one buffer of its own and
// hands out KeyValue views into it. A KeyValue of a filed section stays valid
// as long as that section lives; appending to a section, shrinking or
// reopening it invalidates the views it gave before. The checker fills one
// section per file and files an exact-size copy of it at each section end;
// the section store shares the filed ones with whoever asks for them. Line
// numbers count from 0: the first line of a file is line 0. Nothing here
// raises but std::bad_alloc, and SectionStore::at as it says.
#ifndef DFN_RECORDS_H
#define DFN_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dfn/pmr.h"
#include "dfn/tags.h"

namespace dfn {

// One loaded entry, as views into its section's text.
struct KeyValue {
  std::string_view filePath;
  std::int32_t lineNumber = 0;
  std::string_view rawLine;   // the cleaned entry line
  std::string_view key;       // trimmed text before the first "="
  std::string_view upperKey;  // key with a-z upper-cased
  std::string_view value;     // trimmed text after the first "="
  TagId tagId = -1;
  std::string_view tagText;  // key, or upperKey under the keyword rule
  std::string_view convertedText;
  std::int32_t convertedNumber = 0;
};

// What decoding made of one entry line; `key` and `value` view that line.
struct DecodedEntry {
  enum class Converted : std::uint8_t { Value, Empty, UpperValue };

  std::string_view key;
  std::string_view value;
  TagId tagId = -1;
  bool tagTextIsUpper = false;
  Converted converted = Converted::Value;
  std::int32_t convertedNumber = 0;
};

class DataSection {
 public:
  // `filePath` is shared by all sections of one file.
  DataSection(std::string header, std::shared_ptr<const std::string> filePath,
              std::int32_t lineNumber);
  // A copy whose entry buffers are made in `memory`, exactly as large as
  // their contents; `memory` must outlive it. Sections made otherwise, by
  // the other constructors, copies and moves included, keep their buffers on
  // the default memory resource: a move from a section whose buffers lie
  // elsewhere copies them. A filed section's buffers lie in its store's
  // memory, and appending to it, reopening it or assigning to it grows them
  // there, which only the thread that files into that store may do.
  DataSection(const DataSection& other, pmr::memory_resource* memory);
  DataSection(const DataSection& other) = default;
  // NOLINTNEXTLINE(*-noexcept-move*): copies when the buffers lie elsewhere
  DataSection(DataSection&& other);
  DataSection& operator=(const DataSection& other) = default;
  DataSection& operator=(DataSection&& other) = default;
  ~DataSection() = default;

  // Nothing ever draws from a section's engine, so it is always in the state
  // of a default-seeded MT19937; it is made when asked for.
  static std::mt19937 randomEngine() {
    return std::mt19937{};  // NOLINT(cert-msc32-c,cert-msc51-cpp): the default seed is the point
  }

  const std::string& header() const { return header_; }
  std::string_view filePath() const { return *filePath_; }
  std::int32_t lineNumber() const { return lineNumber_; }

  std::size_t entryCount() const { return entries_.size(); }
  // `index` < entryCount().
  KeyValue entry(std::size_t index) const;

  // Appends the entry read from `line` (the cleaned line decoding saw, at
  // most 2047 bytes; the views of `decoded` lie inside it) at `lineNumber`.
  // The text is copied.
  void appendEntry(std::string_view line, std::int32_t lineNumber, const DecodedEntry& decoded);

  // Gives back the slack of the growable buffers once no entry will follow.
  void shrinkToFit();

  // Empties the section and makes it a new one with `header` at `lineNumber`
  // of the same file; its buffers keep their capacity for the entries to come.
  void reopen(std::string_view header, std::int32_t lineNumber);

 private:
  // Offsets of the texts are relative to `text`, the start of the entry's
  // run in text_: the raw line, then the upper-cased copies it needed. An
  // entry line has at most 2047 bytes (the line reader's limit), so that the
  // two flags fit beside its length, in one word written once; the entry
  // takes 32 bytes where a size takes 8.
  static constexpr std::uint16_t kRawLengthMask = 0x3FFF;
  static constexpr std::uint16_t kTagTextIsUpper = 0x4000;
  static constexpr std::uint16_t kConvertedIsEmpty = 0x8000;  // else as long as the value
  struct StoredEntry {
    std::size_t text;
    std::int32_t lineNumber;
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

  std::string header_;
  std::shared_ptr<const std::string> filePath_;
  std::int32_t lineNumber_;
  pmr::string text_;
  pmr::vector<StoredEntry> entries_;
};

class SectionMemory;

// The filed sections of a run by key, one section per key (the checker files
// them under their upper-cased headers; the store takes keys as given).
//
// Filing is a hash lookup; the order is made only when someone iterates:
// after the store gained a key, the first begin(), end() or lowerBound()
// sorts the keys once, and iterations until the next new key or clear() walk
// that sorted view. The order is byte-wise, bytes compared as unsigned
// values, a key before the longer keys it is a prefix of. Iteration yields
// the filed pairs, so that
//   for (const auto& [key, section] : store) ...
// works as on a std::map.
//
// The store holds a share in each section: replacing a key's section or
// clearing the store releases the old section at once (it goes unless someone
// else holds it). Pointers and references to filed pairs stay valid until
// clear(); a replacement changes the pair's section in place. Iterators stay
// valid until a new key is filed or the store is cleared; replacing a section
// keeps them. Because iterating may build the sorted view, even the const
// members are not safe to call from two threads at once.
class SectionStore {
 public:
  using value_type = std::pair<const std::string, std::shared_ptr<DataSection>>;

  // Walks the sorted view, over const value_type.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = SectionStore::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    Iterator() = default;
    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    friend class SectionStore;
    explicit Iterator(std::vector<pointer>::const_iterator at) : at_(at) {}
    std::vector<pointer>::const_iterator at_;
  };
  using const_iterator = Iterator;
  using iterator = Iterator;

  SectionStore() = default;
  // A copy shares the sections and files them anew (the table points into
  // the store's own pairs); a move keeps the pairs where they are.
  SectionStore(const SectionStore& other);
  SectionStore& operator=(const SectionStore& other);
  SectionStore(SectionStore&&) noexcept = default;
  SectionStore& operator=(SectionStore&&) noexcept = default;
  ~SectionStore() = default;

  // Files `section` under `key`, replacing (and releasing) the section that
  // was filed there.
  void insertOrReplace(std::string key, std::shared_ptr<DataSection> section);
  // Files an exact-size copy of `section` as insertOrReplace does. The first
  // copy under a key is made in the store's own memory, which is taken back
  // all at once: when the store is cleared and none of the sections made in
  // it is held elsewhere (else with the last of them). So its bytes stay
  // taken until then even when the copy is replaced; a replacement is made
  // on the heap and released as usual.
  void insertCopy(std::string key, const DataSection& section);
  // Releases every section.
  void clear();

  std::size_t size() const { return filed_.size(); }
  bool empty() const { return filed_.empty(); }
  // The pair filed under `key`, or nullptr.
  const value_type* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The section filed under `key`; raises std::out_of_range if there is none.
  const std::shared_ptr<DataSection>& at(std::string_view key) const;

  // In key order; see above.
  Iterator begin() const;
  Iterator end() const;
  // The first pair whose key is not less than `key`.
  Iterator lowerBound(std::string_view key) const;

 private:
  // One place of the open-addressing table: a filed pair and its key's hash,
  // or nothing (filed == nullptr).
  struct Slot {
    std::size_t hash = 0;
    value_type* filed = nullptr;
  };

  // The index of the slot that holds `key`, or of the empty one where it
  // would go; `hash` is its hash and the table has slots.
  std::size_t placeOf(std::string_view key, std::size_t hash) const;
  // The pair filed under `key` (whose hash is `hash`), or nullptr.
  value_type* filedUnder(std::string_view key, std::size_t hash);
  // Files `section` under `key`, which is not filed yet.
  void fileNew(std::string key, std::size_t hash, std::shared_ptr<DataSection> section);
  // Doubles the table (at least 16 slots) and places the pairs anew.
  void grow();
  // sorted_, brought up to date first.
  const std::vector<const value_type*>& sortedView() const;

  std::deque<value_type> filed_;  // in filing order; a deque never moves them
  std::vector<Slot> slots_;       // a power of two of them, at most half in use
  // The pairs of filed_ in key order, when sortedIsCurrent_.
  mutable std::vector<const value_type*> sorted_;
  mutable bool sortedIsCurrent_ = true;
  // Where insertCopy makes its sections; made when first needed.
  std::shared_ptr<SectionMemory> memory_;
};

// The working context of one run. Destroying it empties the store first.
struct CheckContext {
  std::int32_t categoryNumber = -1;  // -1: no category (file mode)
  std::string categoryDirectory;     // empty until a category check sets it
  SectionStore sectionStore;
};

}  // namespace dfn

#endif  // DFN_RECORDS_H

// The loaded form of the script data: entries, sections and the run's context.
//
// A DataSection holds the text of its entry lines in one buffer of its own and
// hands out KeyValue views into it; a KeyValue stays valid as long as its
// section lives. Sections are made and filled by the checker (dfn/check.h);
// what a program sees of them here is read-only. The section store shares the
// filed sections, as const, with whoever asks for them. Line numbers count
// from 0: the first line of a file is line 0; they are 64-bit, as the checker
// counts them. Nothing here raises but std::bad_alloc, and what SectionStore
// says of insertOrReplace and at.
#ifndef DFN_RECORDS_H
#define DFN_RECORDS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dfn/pmr.h"
#include "dfn/tags.h"

namespace dfn {

// The library's own ways in: how the checker fills a section and files it.
// Nothing outside the library can use them.
namespace internal {
class SectionAccess;
struct StoredEntry;
struct InMemory;
}  // namespace internal

// One loaded entry, as views into its section's text.
//
// On a section's entry, `key` is the key as it was written; the section's own
// key in the store is its upper-cased header (storeKeyOf in dfn/query.h). A
// line of blanks only (also when a comment follows it) inside a section is an
// entry whose key is those blanks, as the game server loads it.
struct KeyValue {
  std::string_view filePath;
  std::int64_t lineNumber = 0;  // of the entry line
  std::string_view rawLine;     // the cleaned entry line
  std::string_view key;         // trimmed text before the first "="
  std::string_view upperKey;    // key with a-z upper-cased
  std::string_view value;       // trimmed text after the first "="
  TagId tagId = -1;
  std::string_view tagText;  // key, or upperKey under the keyword rule
  std::string_view convertedText;
  std::int32_t convertedNumber = 0;  // 0 also when the value gives no number
};

class DataSection {
 public:
  // An empty section with `header`, opened at `lineNumber` of the file at
  // `filePath`, which is shared by all sections of one file. A null
  // `filePath` stands for the empty path.
  DataSection(std::string header, std::shared_ptr<const std::string> filePath,
              std::int64_t lineNumber);
  DataSection(const DataSection& other);
  // The checker's exact-size copy into a store's memory.
  DataSection(const DataSection& other, const internal::InMemory& memory);
  // A moved-from section is empty: no header, no path, line 0, no entries.
  // NOLINTNEXTLINE(*-noexcept-move*): copies the buffers when they lie in a store's memory
  DataSection(DataSection&& other);
  DataSection& operator=(const DataSection& other);
  // NOLINTNEXTLINE(*-noexcept-move*): as the move constructor
  DataSection& operator=(DataSection&& other);
  ~DataSection();

  // The header text as written, in its case; the store files the section
  // under it upper-cased.
  const std::string& header() const { return header_; }
  std::string_view filePath() const { return filePath_ ? std::string_view(*filePath_) : ""; }
  // The line of the section's opening "{", not of its header line.
  std::int64_t lineNumber() const { return lineNumber_; }

  std::size_t entryCount() const;
  // `index` < entryCount().
  KeyValue entry(std::size_t index) const;

 private:
  friend class internal::SectionAccess;

  std::string header_;
  std::shared_ptr<const std::string> filePath_;
  std::int64_t lineNumber_;
  pmr::string text_;
  pmr::vector<internal::StoredEntry> entries_;
};

class SectionMemory;
class SpareChunks;

// The filed sections of a run by key, one section per key. A key is an
// upper-cased header: it holds no byte "a" to "z" (storeKeyOf in dfn/query.h
// makes one).
//
// Filing is a hash lookup; the order is made once, when someone first
// iterates after the store gained a key, and iterations until the next new
// key or clear() walk that sorted view. The order is byte-wise, bytes
// compared as unsigned values, a key before the longer keys it is a prefix
// of. Iteration yields the filed pairs, so that
//   for (const auto& [key, section] : store) ...
// works as on a std::map; the store is a std::ranges::forward_range.
//
// The store holds a share in each section and hands out const ones: replacing
// a key's section or clearing the store releases the old section at once (it
// goes unless someone else holds it). Pointers and references to filed pairs
// stay valid until clear(); a replacement changes the pair's section in
// place. Iterators stay valid until a new key is filed or the store is
// cleared; replacing a section keeps them.
//
// As with the standard containers, any number of threads may call the const
// members at once (the first iteration sorts under a lock), while a call of
// a non-const member must not overlap any other call.
class SectionStore {
 public:
  using value_type = std::pair<const std::string, std::shared_ptr<const DataSection>>;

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
    // Not const: std::incrementable wants the iterator type itself.
    Iterator operator++(int) { return Iterator(at_++); }  // NOLINT(cert-dcl21-cpp)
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
  // the store's own pairs); a move keeps the pairs where they are and leaves
  // the moved-from store empty. A move may allocate.
  SectionStore(const SectionStore& other);
  SectionStore& operator=(const SectionStore& other);
  SectionStore(SectionStore&& other);             // NOLINT(*-noexcept-move*): may allocate
  SectionStore& operator=(SectionStore&& other);  // NOLINT(*-noexcept-move*): may allocate
  ~SectionStore();

  // Files `section` under `key`, replacing (and releasing) the section that
  // was filed there. Raises std::invalid_argument, and files nothing, when
  // `key` holds a byte "a" to "z" or `section` is null.
  void insertOrReplace(std::string key, std::shared_ptr<const DataSection> section);
  // Releases every section.
  void clear();

  std::size_t size() const { return filed_.size(); }
  bool empty() const { return filed_.empty(); }
  // The pair filed under `key`, or nullptr.
  const value_type* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The section filed under `key`; raises std::out_of_range if there is none.
  const std::shared_ptr<const DataSection>& at(std::string_view key) const;

  // In key order; see above.
  Iterator begin() const;
  Iterator end() const;
  // The first pair whose key is not less than `key`.
  Iterator lowerBound(std::string_view key) const;

 private:
  friend class internal::SectionAccess;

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
  // Files `pair`, whose key is not filed yet and whose hash is `hash`; the
  // table has room for it.
  void fileNew(value_type* pair, std::size_t hash);
  // Makes room in the table and the lists for `count` more pairs.
  void reserve(std::size_t count);
  // Destroys the pairs made in the store's memories, and forgets them.
  void destroyMade();
  void forgetMade();
  // Empties the store once the pairs made in its memories are destroyed.
  void clearRest();
  // Doubles the table (at least 16 slots) and places the pairs anew.
  void grow();
  // The spares of the store's memories, made when first needed.
  const std::shared_ptr<SpareChunks>& sparesOf();
  // sorted_, brought up to date first.
  const std::vector<const value_type*>& sortedView() const;

  // The pairs made in one of the store's memories, filed there, and a share
  // in that memory: a pair outlives the sections made beside it, and the
  // memory must not go while the store holds it. A list kept for reuse has
  // no memory.
  struct MadeIn {
    std::shared_ptr<const SectionMemory> memory;
    std::vector<value_type*> pairs;
  };

  // The pairs in filing order. Those filed by insertOrReplace are kept in
  // owned_ (a deque never moves them); those the checker makes lie in the
  // store's memories, listed in made_ by memory, and are destroyed by hand.
  std::vector<value_type*> filed_;
  std::deque<value_type> owned_;
  std::vector<MadeIn> made_;
  std::vector<Slot> slots_;  // a power of two of them, at most half in use
  // The pairs of filed_ in key order, once sortedIsCurrent_; made under
  // sorting_ by the first reader that finds it out of date.
  mutable std::vector<const value_type*> sorted_;
  mutable std::atomic<bool> sortedIsCurrent_ = true;
  mutable std::mutex sorting_;
  // Where the checker makes its filed copies; made when first needed.
  std::shared_ptr<SectionMemory> memory_;
  // Where threads that check files for the store make their copies, one per
  // thread, kept with memory_ so that the next filing reuses their pages.
  std::vector<std::shared_ptr<SectionMemory>> lent_;
  // The chunks its memories no longer use, for any of them to take; made
  // when first needed.
  std::shared_ptr<SpareChunks> spares_;
};

// A section at the moment it is filed in the store, for CheckContext::filed.
struct FiledSection {
  const DataSection& section;  // as filed; lineNumber() is the line of its "{"
  std::string_view key;        // the key it is filed under
  std::int64_t headerLine;     // the line of its header
  std::int64_t endLine;        // the line of its "}"
};

// The working context of one run. Destroying it empties the store first.
struct CheckContext {
  std::int32_t categoryNumber = -1;  // -1: no category (file mode)
  std::string categoryDirectory;     // empty until a category check sets it
  SectionStore sectionStore;
  // When set, told of every section as it is filed in the store, in filing
  // order (a section filed again under its key is told again), on the thread
  // that called the check; the references are valid for the call only. On
  // any number of threads the calls, their order and their data are those of
  // one thread. What it raises ends the check and passes out of it; the
  // store then holds the sections filed before the call, or, on several
  // threads, those of the files before the section's file.
  std::function<void(const FiledSection& filed)> filed;
  // The script files the checks opened into this context: each file checked
  // and opened counts once, in the order one thread files them, so that a
  // fault that ends a check leaves the files before it and its own counted,
  // whatever the number of threads.
  std::uint64_t scriptFilesOpened = 0;
};

}  // namespace dfn

#endif  // DFN_RECORDS_H

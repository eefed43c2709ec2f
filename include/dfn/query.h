// Reading the loaded records back: sections of a store, entries of a section.
//
// The records are the ones checkFile and checkCategory (dfn/check.h) file in
// a CheckContext; nothing here loads or changes anything. Texts compare the
// way the checker compares them: header texts and keys are upper-cased one
// byte at a time, "a" to "z" only, and then matched in full, byte for byte
// (no trim). A KeyValue views its section's text and is valid as long as the
// section lives; a section lives as long as a handle to it or the store's
// hold on it (until the store is cleared or the key is filed again). Line
// numbers count from 0. Nothing here raises but std::bad_alloc.
//
// The store itself is the section range, in store order (byte-wise order of
// the upper-cased headers):
//   for (const auto& [key, section] : context.sectionStore) ...
#ifndef DFN_QUERY_H
#define DFN_QUERY_H

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dfn/records.h"
#include "dfn/tags.h"

namespace dfn {

// The key under which a section with header text `header` is filed.
std::string storeKeyOf(std::string_view header);

// The section filed under storeKeyOf(header); an empty handle when there is
// none. The handle keeps the section alive after the store lets it go.
std::shared_ptr<const DataSection> findSection(const SectionStore& store, std::string_view header);

// A section's entries in the order of their entry lines, as KeyValue values:
//   for (const KeyValue& entry : entriesOf(section)) ...
// The range views the section and must not outlive it.
class EntryRange {
 public:
  class Iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // yields values, not references
    using value_type = KeyValue;
    using difference_type = std::ptrdiff_t;
    using reference = KeyValue;

    Iterator() = default;
    Iterator(const DataSection& section, std::size_t index) : section_(&section), index_(index) {}

    KeyValue operator*() const { return section_->entry(index_); }
    KeyValue operator[](difference_type offset) const { return *(*this + offset); }

    Iterator& operator++() { return *this += 1; }
    // Not const: std::incrementable wants the iterator type itself.
    Iterator operator++(int) { return std::exchange(*this, *this + 1); }  // NOLINT(cert-dcl21-cpp)
    Iterator& operator--() { return *this -= 1; }
    Iterator operator--(int) { return std::exchange(*this, *this - 1); }  // NOLINT(cert-dcl21-cpp)
    Iterator& operator+=(difference_type offset) {
      index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + offset);
      return *this;
    }
    Iterator& operator-=(difference_type offset) { return *this += -offset; }
    friend Iterator operator+(Iterator it, difference_type offset) { return it += offset; }
    friend Iterator operator+(difference_type offset, Iterator it) { return it += offset; }
    friend Iterator operator-(Iterator it, difference_type offset) { return it -= offset; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    // Iterators of different sections do not compare.
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

   private:
    const DataSection* section_ = nullptr;
    std::size_t index_ = 0;
  };

  explicit EntryRange(const DataSection& section) : section_(&section) {}

  Iterator begin() const { return {*section_, 0}; }
  Iterator end() const { return {*section_, section_->entryCount()}; }
  std::size_t size() const { return section_->entryCount(); }
  bool empty() const { return size() == 0; }

 private:
  const DataSection* section_;
};

inline EntryRange entriesOf(const DataSection& section) { return EntryRange(section); }

// The first entry whose upperKey is `key` upper-cased; none when no entry has
// that key.
std::optional<KeyValue> findEntry(const DataSection& section, std::string_view key);
// Every such entry, in entry order.
std::vector<KeyValue> findEntries(const DataSection& section, std::string_view key);

// The first entry with tag id `tagId` (-1 finds the keys the dictionary does
// not hold); none when no entry has it.
std::optional<KeyValue> findEntry(const DataSection& section, TagId tagId);
// Every such entry, in entry order.
std::vector<KeyValue> findEntries(const DataSection& section, TagId tagId);

}  // namespace dfn

#endif  // DFN_QUERY_H

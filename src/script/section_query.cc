/*
 * Looks up sections by header, and their entries by key or by tag id. Each entry lookup builds a
 * predicate and passes it to a scan that walks the section in order, so its cost grows with the
 * number of entries. Headers are folded to store keys and go through the store's hash table
 * instead.
 */
#include <algorithm>
#include <iterator>

#include "dfn/query.h"
#include "text/text.h"

namespace dfn {
namespace {

template <typename Matches>
std::optional<KeyValue> firstEntry(const DataSection& section, Matches matches) {
  const EntryRange entries = entriesOf(section);
  const auto found = std::find_if(entries.begin(), entries.end(), matches);
  if (found == entries.end()) {
    return std::nullopt;
  }
  return *found;
}

template <typename Matches>
std::vector<KeyValue> everyEntry(const DataSection& section, Matches matches) {
  std::vector<KeyValue> found;
  const EntryRange entries = entriesOf(section);
  // Duplicates are kept, in the section's order; with no match the list is empty.
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(found), matches);
  return found;
}

// Keys are folded as decoding folds them into upperKey.
auto hasUpperKey(std::string_view key) {
  // The folded key is made once and owned by the predicate, not rebuilt for each entry.
  return [upperKey = upperCased(key)](const KeyValue& entry) { return entry.upperKey == upperKey; };
}

auto hasTagId(TagId tagId) {
  return [tagId](const KeyValue& entry) { return entry.tagId == tagId; };
}

}  // namespace

std::string storeKeyOf(std::string_view header) { return upperCased(header); }

std::shared_ptr<const DataSection> findSection(const SectionStore& store, std::string_view header) {
  // The store compares keys byte by byte, so "item 1" must become "ITEM 1" first.
  const SectionStore::value_type* found = store.find(storeKeyOf(header));
  return found == nullptr ? nullptr : found->second;
}

std::optional<KeyValue> findEntry(const DataSection& section, std::string_view key) {
  return firstEntry(section, hasUpperKey(key));
}

std::vector<KeyValue> findEntries(const DataSection& section, std::string_view key) {
  return everyEntry(section, hasUpperKey(key));
}

std::optional<KeyValue> findEntry(const DataSection& section, TagId tagId) {
  return firstEntry(section, hasTagId(tagId));
}

std::vector<KeyValue> findEntries(const DataSection& section, TagId tagId) {
  return everyEntry(section, hasTagId(tagId));
}

}  // namespace dfn

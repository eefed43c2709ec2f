#include "tags/tag_suggestion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "dfn/tags.h"
#include "text/text.h"

namespace dfn {
namespace {

// The bytes the two texts share at their start, and at their end (not
// counting those of the start again).
struct SharedEnds {
  std::size_t prefix = 0;
  std::size_t suffix = 0;
};

// Loops of their own: the texts are short, and a call of memcmp per
// comparison would cost more than the comparison.
SharedEnds sharedEnds(std::string_view a, std::string_view b) {
  SharedEnds ends;
  const std::size_t shorter = std::min(a.size(), b.size());
  while (ends.prefix < shorter && a[ends.prefix] == b[ends.prefix]) {
    ++ends.prefix;
  }
  while (ends.suffix < shorter - ends.prefix &&
         a[a.size() - 1 - ends.suffix] == b[b.size() - 1 - ends.suffix]) {
    ++ends.suffix;
  }
  return ends;
}

constexpr std::size_t kNameCount = 218;
constexpr std::size_t kWords = (kNameCount + 63) / 64;
constexpr std::size_t kLongestName = 15;

// A set of the dictionary's names, by their place in the order of definition.
struct NameSet {
  std::array<std::uint64_t, kWords> words{};

  void add(std::size_t index) { words[index / 64] |= std::uint64_t{1} << (index % 64); }
  NameSet operator|(const NameSet& other) const {
    NameSet result;
    for (std::size_t i = 0; i < kWords; ++i) {
      result.words[i] = words[i] | other.words[i];
    }
    return result;
  }
  NameSet operator&(const NameSet& other) const {
    NameSet result;
    for (std::size_t i = 0; i < kWords; ++i) {
      result.words[i] = words[i] & other.words[i];
    }
    return result;
  }
};

// One edit leaves the first or the last byte of a text of 3 bytes or more in
// place, so only the names that share one of them with a key, and whose
// length is the key's or one off, can be one edit from it.
struct NameIndex {
  std::array<NameSet, 256> byFirst;
  std::array<NameSet, 256> byLast;
  // Lengths 0 to kLongestName + 2: a key may be one longer than the
  // longest name, and the names one longer than the key are looked up.
  std::array<NameSet, kLongestName + 3> byLength;

  NameIndex() {
    const std::span<const TagName> names = tagNames();
    for (std::size_t i = 0; i < names.size() && i < kNameCount; ++i) {
      const std::string_view name = names[i].name;
      byFirst[static_cast<unsigned char>(name.front())].add(i);
      byLast[static_cast<unsigned char>(name.back())].add(i);
      byLength[name.size()].add(i);
    }
  }

  NameSet candidates(std::string_view key) const {
    const std::size_t length = key.size();
    const NameSet near = byLength[length - 1] | byLength[length] | byLength[length + 1];
    return (byFirst[static_cast<unsigned char>(key.front())] |
            byLast[static_cast<unsigned char>(key.back())]) &
           near;
  }
};

}  // namespace

bool oneEditApart(std::string_view a, std::string_view b) {
  const std::size_t longer = std::max(a.size(), b.size());
  const std::size_t shorter = std::min(a.size(), b.size());
  if (longer - shorter > 1) {
    return false;
  }
  const SharedEnds ends = sharedEnds(a, b);
  const std::size_t shared = ends.prefix + ends.suffix;
  if (longer != shorter) {
    return shared == shorter;  // all but the inserted byte
  }
  if (shared == longer) {
    return false;  // equal
  }
  if (shared + 1 == longer) {
    return true;  // one byte changed
  }
  const std::size_t at = ends.prefix;
  return shared + 2 == longer && a[at] == b[at + 1] && a[at + 1] == b[at];
}

std::optional<std::string_view> suggestedTagName(std::string_view key) {
  // Longer keys are more than one edit from every name.
  if (key.size() < kShortestSuggestedKey || key.size() > kLongestName + 1) {
    return std::nullopt;
  }
  std::array<char, kLongestName + 1> upper{};
  std::transform(key.begin(), key.end(), upper.begin(), toUpperAscii);
  const std::string_view upperKey(upper.data(), key.size());
  static const NameIndex index;
  const NameSet candidates = index.candidates(upperKey);
  const std::span<const TagName> names = tagNames();
  for (std::size_t word = 0; word < kWords; ++word) {
    for (std::uint64_t bits = candidates.words[word]; bits != 0; bits &= bits - 1) {
      const std::string_view name =
          names[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))].name;
      if (oneEditApart(upperKey, name)) {
        return name;
      }
    }
  }
  return std::nullopt;
}

}  // namespace dfn

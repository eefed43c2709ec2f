// The tag dictionary and the value-kind table.
//
// The dictionary maps the 218 key names the game server knows onto 200 tag
// ids (0 to 200, every number but 158 named); the value-kind table gives 199
// of those ids the kind of conversion their values get. Both are constant
// tables that the compiler builds; they are only read: a lookup never
// inserts. Neither lookup raises.
#ifndef DFN_TAGS_H
#define DFN_TAGS_H

#include <cstdint>
#include <span>
#include <string_view>

namespace dfn {

// Identity of a known key; -1 for a key the dictionary does not hold.
using TagId = std::int32_t;

// How an entry's value is converted under the item rule; None (-1) for a tag
// without a row in the value-kind table.
enum class ValueKind : std::int32_t {
  None = -1,
  FirstNumber = 0,
  Text = 1,
  UpperText = 2,
  Flag = 3,
  ClearedText = 4,
  SecondNumber = 5,
};

struct TagName {
  std::string_view name;
  TagId id;
};

// The dictionary's names with their ids, in their order of definition.
std::span<const TagName> tagNames();

// The exact lookup: the id of `name`, matched byte for byte and in full (no
// trim, no case folding); -1 when the dictionary does not hold it. The
// dictionary's names are upper case, so tagIdOf("newbie") is -1.
TagId tagIdOf(std::string_view name);

// The folding lookup, as the loader makes it for an entry's key: the id of
// `key` with "a" to "z" upper-cased (no other byte changes, no trim); -1 when
// the dictionary does not hold it. tagIdOfKey("newbie") is 119, the tag an
// entry with the key newbie gets.
TagId tagIdOfKey(std::string_view key);

// The kind of `id`; ValueKind::None for -1, 1, 67 and every id outside 0..200.
ValueKind valueKindOf(TagId id);

}  // namespace dfn

#endif  // DFN_TAGS_H

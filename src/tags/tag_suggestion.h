// The known key a mistyped one was probably meant to be.
#ifndef DFN_TAGS_TAG_SUGGESTION_H
#define DFN_TAGS_TAG_SUGGESTION_H

#include <cstddef>
#include <optional>
#include <string_view>

namespace dfn {

// Keys shorter than this are not matched: too many of the dictionary's short
// names lie one edit away from any short word.
inline constexpr std::size_t kShortestSuggestedKey = 4;

// The first name of the tag dictionary, in its order of definition, that is
// one edit away from `key` upper-cased ("a" to "z" only; a key that the
// dictionary does not hold): one byte inserted, removed or changed, or two
// neighbouring bytes swapped. Nothing when `key` is shorter than
// kShortestSuggestedKey or no name is that close. Never raises.
std::optional<std::string_view> suggestedTagName(std::string_view key);

// Whether `a` becomes `b` by one such edit (equal texts are not).
bool oneEditApart(std::string_view a, std::string_view b);

}  // namespace dfn

#endif  // DFN_TAGS_TAG_SUGGESTION_H

#include "tags/tag_suggestion.h"

#include <cstddef>

#include "dfn/tags.h"

namespace dfn {
namespace {

// `longer` is `shorter` with one byte inserted.
bool oneInsertApart(std::string_view shorter, std::string_view longer) {
  std::size_t same = 0;
  while (same < shorter.size() && shorter[same] == longer[same]) {
    ++same;
  }
  return shorter.substr(same) == longer.substr(same + 1);
}

// Equal sizes: one byte changed, or two neighbours swapped.
bool oneChangeApart(std::string_view a, std::string_view b) {
  std::size_t same = 0;
  while (same < a.size() && a[same] == b[same]) {
    ++same;
  }
  if (same == a.size()) {
    return false;  // equal
  }
  if (a.substr(same + 1) == b.substr(same + 1)) {
    return true;  // changed
  }
  return same + 1 < a.size() && a[same] == b[same + 1] && a[same + 1] == b[same] &&
         a.substr(same + 2) == b.substr(same + 2);
}

}  // namespace

bool oneEditApart(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    return oneChangeApart(a, b);
  }
  if (a.size() + 1 == b.size()) {
    return oneInsertApart(a, b);
  }
  if (b.size() + 1 == a.size()) {
    return oneInsertApart(b, a);
  }
  return false;
}

std::optional<std::string_view> suggestedTagName(std::string_view upperKey) {
  if (upperKey.size() < kShortestSuggestedKey) {
    return std::nullopt;
  }
  for (const TagName& tag : tagNames()) {
    if (oneEditApart(upperKey, tag.name)) {
      return tag.name;
    }
  }
  return std::nullopt;
}

}  // namespace dfn

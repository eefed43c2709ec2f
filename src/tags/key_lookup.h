// The tag lookup that entry decoding makes: a key as written, upper-cased.
#ifndef DFN_TAGS_KEY_LOOKUP_H
#define DFN_TAGS_KEY_LOOKUP_H

#include <string_view>

#include "dfn/tags.h"

namespace dfn {

// tagIdOf(key with a-z upper-cased), without making the upper-cased copy.
TagId tagIdOfKey(std::string_view key);

}  // namespace dfn

#endif  // DFN_TAGS_KEY_LOOKUP_H

// Entry decoding: what an entry line of an open section becomes.
#ifndef DFN_TAGS_DECODE_ENTRY_H
#define DFN_TAGS_DECODE_ENTRY_H

#include <optional>
#include <string_view>

#include "dfn/categories.h"
#include "dfn/records.h"
#include "tags/decoded_entry.h"

namespace dfn {

// Decodes the cleaned entry `line` under the rule of the context's
// categoryNumber; the views of the result lie inside `line`. No entry when
// the item rule drops the line (an empty value of any kind but Flag). Never
// raises.
std::optional<internal::DecodedEntry> decodeEntry(const CheckContext& context,
                                                  std::string_view line);

}  // namespace dfn

#endif  // DFN_TAGS_DECODE_ENTRY_H

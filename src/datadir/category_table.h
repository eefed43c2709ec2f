// The category table: category number to the subdirectory that holds it.
#ifndef DFN_DATADIR_CATEGORY_TABLE_H
#define DFN_DATADIR_CATEGORY_TABLE_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "dfn/categories.h"

namespace dfn {

// The subdirectory of `categoryNumber` ("items" for 0, "npc" for 1, ...), or
// nothing when the table has no row for it (outside 0..23).
std::optional<std::string_view> categorySubdirectory(std::int32_t categoryNumber);

}  // namespace dfn

#endif  // DFN_DATADIR_CATEGORY_TABLE_H

#include "datadir/category_table.h"

#include <array>

namespace dfn {
namespace {

constexpr std::array<std::string_view, kCategoryCount> kSubdirectories{
    "items",  "npc",     "create",    "regions", "misc",     "skills", "location",  "menus",
    "spells", "newbie",  "titles",    "advance", "house",    "colors", "spawn",     "html",
    "race",   "weather", "harditems", "command", "msgboard", "carve",  "creatures", "maps",
};

}  // namespace

std::optional<std::string_view> categorySubdirectory(std::int32_t categoryNumber) {
  if (categoryNumber < 0 || categoryNumber >= kCategoryCount) {
    return std::nullopt;
  }
  return kSubdirectories[static_cast<std::size_t>(categoryNumber)];
}

}  // namespace dfn

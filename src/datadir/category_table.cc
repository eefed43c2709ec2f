#include "datadir/category_table.h"

#include <array>

namespace dfn {
namespace {

// Not all labels are the folder names: 1 and 3 read "npcs" and "region".
constexpr std::array<Category, kCategoryCount> kCategories{{
    {0, "items", "Checking items..."},
    {1, "npc", "Checking npcs..."},
    {2, "create", "Checking create..."},
    {3, "regions", "Checking region..."},
    {4, "misc", "Checking misc..."},
    {5, "skills", "Checking skills..."},
    {6, "location", "Checking location..."},
    {7, "menus", "Checking menus..."},
    {8, "spells", "Checking spells..."},
    {9, "newbie", "Checking newbie..."},
    {10, "titles", "Checking titles..."},
    {11, "advance", "Checking advance..."},
    {12, "house", "Checking house..."},
    {13, "colors", "Checking colors..."},
    {14, "spawn", "Checking spawn..."},
    {15, "html", "Checking html..."},
    {16, "race", "Checking race..."},
    {17, "weather", "Checking weather..."},
    {18, "harditems", "Checking harditems..."},
    {19, "command", "Checking command..."},
    {20, "msgboard", "Checking msgboard..."},
    {21, "carve", "Checking carve..."},
    {22, "creatures", "Checking creatures..."},
    {23, "maps", "Checking maps..."},
}};

// Swapping rows 1 and 3 puts number 3 at index 1 and stops the build. So does dropping the last
// row: the array fills it with zeros, and 0 is not its index.
constexpr bool numberedInOrder() {
  for (std::size_t i = 0; i < kCategories.size(); ++i) {
    if (kCategories[i].number != static_cast<std::int32_t>(i)) {
      return false;
    }
  }
  return true;
}
static_assert(numberedInOrder());

// The word of a progress label: "npcs" of "Checking npcs...".
constexpr std::string_view labelWord(std::string_view label) {
  constexpr std::string_view kBefore = "Checking ";
  constexpr std::string_view kAfter = "...";
  return label.substr(kBefore.size(), label.size() - kBefore.size() - kAfter.size());
}
static_assert(labelWord("Checking npcs...") == "npcs");

}  // namespace

// The view points into a constant of static lifetime, so callers may keep it.
std::span<const Category, kCategoryCount> categories() { return kCategories; }

std::optional<std::string_view> categorySubdirectory(std::int32_t categoryNumber) {
  // Tested while still signed, since the cast below would turn -1 into a huge index.
  if (categoryNumber < 0 || categoryNumber >= kCategoryCount) {
    return std::nullopt;
  }
  return kCategories[static_cast<std::size_t>(categoryNumber)].folder;
}

std::optional<std::int32_t> categoryNamed(std::string_view name) {
  for (const Category& category : kCategories) {
    if (name == category.folder || name == labelWord(category.progressLabel)) {
      return category.number;
    }
  }
  return std::nullopt;
}

}  // namespace dfn

// The category table: the 24 categories of script definitions in a data
// directory.
//
// A category has a number (0 to 23, the order in which the directory modes
// check them), the subdirectory of the data directory that holds its script
// files, and the progress line dfncheck writes before checking it in
// all-categories mode (which is not always made from the folder name:
// category 1 is "npc" on disk and "npcs" in its label). The table is
// constant, built by the compiler, and only read. Nothing here raises.
#ifndef DFN_CATEGORIES_H
#define DFN_CATEGORIES_H

#include <cstdint>
#include <span>
#include <string_view>

namespace dfn {

struct Category {
  std::int32_t number;
  std::string_view folder;         // the subdirectory: "items", "npc", ...
  std::string_view progressLabel;  // "Checking items...", "Checking npcs...", ...
};

inline constexpr std::int32_t kCategoryCount = 24;

// The categories in number order: categories()[n].number is n.
std::span<const Category, kCategoryCount> categories();

}  // namespace dfn

#endif  // DFN_CATEGORIES_H

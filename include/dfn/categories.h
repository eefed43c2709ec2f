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
#include <optional>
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

// The number of the category called `name`: its folder ("items", "npc",
// "regions", ...) or the word of its progress label ("npcs", "region", ...),
// as written there, in lower case. Nothing for any other text, numbers
// included.
std::optional<std::int32_t> categoryNamed(std::string_view name);

// The rule by which the loader decodes the entries of a category: the item
// rule (categories 0, 1, 11, 18) converts values by the kind of their key and
// drops an entry with an empty value (unless its key is a flag), the keyword
// rule (2, 14, 19) upper-cases the tag text, and the plain rule (every other
// number, -1 for no category included) leaves entries as written.
enum class CategoryRule : std::uint8_t { Item, Keyword, Plain };
CategoryRule categoryRule(std::int32_t categoryNumber);

}  // namespace dfn

#endif  // DFN_CATEGORIES_H

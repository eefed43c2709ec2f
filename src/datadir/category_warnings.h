// The warnings of a category beside those of its script files: what the
// walk, the priority list and the filing of one file's sections over
// another's tell of what the server loads.
//
// Each is a CheckError of a warning code (dfn/error.h), built here so that
// every way of checking a category builds it alike.
#ifndef DFN_DATADIR_CATEGORY_WARNINGS_H
#define DFN_DATADIR_CATEGORY_WARNINGS_H

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "datadir/directory_listing.h"
#include "datadir/priority_list.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/records.h"
#include "script/check_source.h"

namespace dfn {

// The part of the file name `name` from its last "." on; a name whose only
// "." leads has none.
std::string_view extensionOf(std::string_view name);

// Whether the extension of `name` (from its last "." on) is `extension` but
// for the case of the letters a to z: a file the author meant to be read,
// which the walk passes over.
bool hasCaseVariantExtension(std::string_view name, std::string_view extension);

// Whether the walk's entry `path` is a regular file, links followed; one
// whose type cannot be read is not.
bool isRegularEntry(const std::string& path, const ListedEntry& entry);

// extension-not-read for the regular file `path`, named `name`.
CheckError extensionNotRead(const std::string& path, std::string_view name);

// section-replaced, at the replaced section's "{" in its file, when filing
// the section opened at `replacingLine` of `replacingPath` under `key`
// replaces `replaced`; nothing where the replacing file is priority-listed
// and the replaced one is not, which is what the list is for. `...Listed`
// say whether each section's file is.
std::optional<CheckError> sectionReplaced(std::string_view key, const DataSection& replaced,
                                          bool replacedListed, std::string_view replacingPath,
                                          std::int64_t replacingLine, bool replacingListed);

// What section-replaced needs to know of a category's files as they are
// filed in its store, one after another in the order of the reading: which
// of them were priority-listed.
class ReplacementWarnings {
 public:
  // A category begins: its store is empty.
  void clear();
  // Whether the store may hold a key of hash `hash` (internal::storeHashOf):
  // false when no key of that hash was filed since clear(). Most keys are
  // new, and this answers for them without the store's lookup, from bits
  // that stay in the cache, on the thread that files everything.
  bool mayHold(std::size_t hash) const {
    return !bits_.empty() && (bits_[wordOf(hash)] & bitOf(hash)) != 0;
  }
  // A key of hash `hash` is filed.
  void hold(std::size_t hash);
  // The file `path` is filed whole; `listed`: it was priority-listed.
  void filed(const std::string& path, bool listed);
  // section-replaced, if any, for filing the section opened at
  // `replacingLine` of `replacingPath` under `key` over `replaced`, which
  // the store holds; `replacingListed`: that file is priority-listed.
  std::optional<CheckError> check(std::string_view key, const DataSection& replaced,
                                  std::string_view replacingPath, std::int64_t replacingLine,
                                  bool replacingListed) const;

 private:
  static constexpr std::size_t kBits = std::size_t{1} << 21U;  // 256 KB
  static std::size_t wordOf(std::size_t hash) { return (hash % kBits) / 64; }
  static std::uint64_t bitOf(std::size_t hash) { return std::uint64_t{1} << (hash % 64); }

  std::set<std::string, std::less<>> listed_;  // the listed files filed
  std::vector<std::uint64_t> bits_;            // by hash, of the keys filed
};

// Files in a category's store straight from the checker, each section as an
// exact-size copy, and appends section-replaced to `findings` where a
// section replaces one the store holds, as the checker files it.
class WatchedStoreFiler final : public SectionFiler {
 public:
  WatchedStoreFiler(SectionStore& store, ReplacementWarnings& replacements, bool listed,
                    std::vector<CheckError>& findings)
      : store_(store), replacements_(replacements), listed_(listed), findings_(findings) {}
  void file(std::string key, const DataSection& section) override;

 private:
  SectionStore& store_;
  ReplacementWarnings& replacements_;
  bool listed_;
  std::vector<CheckError>& findings_;
};

// The names of a priority list that no script file of the walk bore.
class PriorityMatches {
 public:
  PriorityMatches() = default;
  // The names of the list of `categoryDirectory`, where priority.nfo first
  // gives each.
  PriorityMatches(std::string_view categoryDirectory, std::vector<PriorityName> names);

  // A script file whose upper-cased name is `member`, a member of the
  // list, was met.
  void met(std::string_view member);
  // priority-name-unmatched for each name no script file bore, at its first
  // line in priority.nfo, in the order of the file.
  std::vector<CheckError> unmatched() const;

 private:
  std::string listPath_;
  std::vector<PriorityName> names_;
  std::set<std::string, std::less<>> met_;
};

// Hands to `report`, in the order of the walk, outside-categories for each
// entry of `dataDirectory` that is none of the category folders and holds
// script files (names ending in `extension`, regular files with links
// followed; links to folders are not entered), or is one: its path, and how
// many. What cannot be listed or queried there is passed over: these files
// are never read, so nothing of theirs is a fault.
void reportOutsideCategories(std::string_view dataDirectory, std::string_view extension,
                             const FaultReport& report);

}  // namespace dfn

#endif  // DFN_DATADIR_CATEGORY_WARNINGS_H

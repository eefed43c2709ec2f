#include "datadir/category_warnings.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "datadir/category_table.h"
#include "datadir/directory_listing.h"
#include "datadir/directory_walk.h"
#include "datadir/file_status.h"
#include "script/faults.h"
#include "script/section_access.h"
#include "text/text.h"

namespace dfn {

std::string_view extensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {};
  }
  return name.substr(dot);
}

bool hasCaseVariantExtension(std::string_view name, std::string_view extension) {
  const std::string_view own = extensionOf(name);
  return own.size() == extension.size() && own != extension &&
         upperCased(own) == upperCased(extension);
}

bool isRegularEntry(const std::string& path, const ListedEntry& entry) {
  if (entry.isRegular) {
    return true;
  }
  try {
    return queryFileType(path, "status") == FileType::Regular;
  } catch (const CheckError&) {
    return false;
  }
}

CheckError extensionNotRead(const std::string& path, std::string_view name) {
  return {FaultCode::ExtensionNotRead, faults::extensionNotRead(extensionOf(name)), path};
}

std::optional<CheckError> sectionReplaced(std::string_view key, const DataSection& replaced,
                                          bool replacedListed, std::string_view replacingPath,
                                          std::int64_t replacingLine, bool replacingListed) {
  if (replacingListed && !replacedListed) {
    return std::nullopt;
  }
  return sectionReplacedWarning(key, replaced, std::string(replacingPath), replacingLine);
}

void ReplacementWarnings::clear() {
  listed_.clear();
  std::fill(bits_.begin(), bits_.end(), 0);
}

void ReplacementWarnings::hold(std::size_t hash) {
  if (bits_.empty()) {
    bits_.assign(kBits / 64, 0);
  }
  bits_[wordOf(hash)] |= bitOf(hash);
}

void ReplacementWarnings::filed(const std::string& path, bool listed) {
  if (listed) {
    listed_.insert(path);
  }
}

std::optional<CheckError> ReplacementWarnings::check(std::string_view key,
                                                     const DataSection& replaced,
                                                     std::string_view replacingPath,
                                                     std::int64_t replacingLine,
                                                     bool replacingListed) const {
  // Two sections of one file are both listed or neither.
  const bool replacedListed = replaced.filePath() == replacingPath
                                  ? replacingListed
                                  : listed_.contains(replaced.filePath());
  return sectionReplaced(key, replaced, replacedListed, replacingPath, replacingLine,
                         replacingListed);
}

void WatchedStoreFiler::file(std::string key, const DataSection& section) {
  const std::size_t hash = internal::storeHashOf(key);
  const SectionStore::value_type* filed = replacements_.mayHold(hash) ? store_.find(key) : nullptr;
  if (filed != nullptr) {
    if (auto warning = replacements_.check(key, *filed->second, section.filePath(),
                                           section.lineNumber(), listed_)) {
      findings_.push_back(std::move(*warning));
    }
  }
  replacements_.hold(hash);
  internal::SectionAccess::insertCopy(store_, std::move(key), section);
}

PriorityMatches::PriorityMatches(std::string_view categoryDirectory,
                                 std::vector<PriorityName> names)
    : listPath_(joinPath(categoryDirectory, "priority.nfo")), names_(std::move(names)) {}

void PriorityMatches::met(std::string_view member) {
  if (!met_.contains(member)) {
    met_.emplace(member);
  }
}

std::vector<CheckError> PriorityMatches::unmatched() const {
  std::vector<CheckError> warnings;
  for (const PriorityName& name : names_) {
    if (!met_.contains(name.member)) {
      warnings.emplace_back(FaultCode::PriorityNameUnmatched,
                            faults::priorityNameUnmatched(name.written), listPath_, name.line);
    }
  }
  return warnings;
}

namespace {

// Whether the entry `path` of a listing is a regular file named as a script
// file.
bool isScriptFile(const std::string& path, const ListedEntry& entry, std::string_view extension) {
  return extensionOf(entry.name) == extension && isRegularEntry(path, entry);
}

// Whether two names of one folder name the same entry: on Windows letters
// compare without case, so a folder "Items" is the category folder "items".
bool sameName(std::string_view one, std::string_view other) {
#if defined(_WIN32)
  return upperCased(one) == upperCased(other);
#else
  return one == other;
#endif
}

bool isCategoryFolder(std::string_view name) {
  for (std::int32_t number = 0;; ++number) {
    const auto folder = categorySubdirectory(number);
    if (!folder) {
      return false;
    }
    if (sameName(*folder, name)) {
      return true;
    }
  }
}

// The script files below the folder `path`, as a category's walk finds them.
std::int64_t scriptFilesBelow(const std::string& path, std::string_view extension) {
  std::int64_t files = 0;
  const auto visit = [&](const std::string& inside, const ListedEntry& entry) {
    if (isScriptFile(inside, entry, extension)) {
      ++files;
    }
  };
  const auto passOver = [](const CheckError& /*fault*/) {};
  walkDirectory(path, visit, passOver, {});
  return files;
}

}  // namespace

void reportOutsideCategories(std::string_view dataDirectory, std::string_view extension,
                             const FaultReport& report) {
  std::vector<CheckError> warnings;
  try {
    const Listing top = listDirectory(std::string(dataDirectory));
    for (const ListedEntry& entry : top.entries) {
      if (isCategoryFolder(entry.name)) {
        continue;
      }
      const std::string path = joinPath(dataDirectory, entry.name);
      const std::int64_t files =
          entry.isDirectory ? scriptFilesBelow(path, extension)
                            : static_cast<std::int64_t>(isScriptFile(path, entry, extension));
      if (files > 0) {
        warnings.emplace_back(FaultCode::OutsideCategories, faults::outsideCategories(files), path);
      }
    }
  } catch (const CheckError&) {
    // A name that cannot be written as UTF-8: nothing of it is read either.
  }
  for (const CheckError& warning : warnings) {
    report(warning);
  }
}

}  // namespace dfn

#include "datadir/file_sections.h"

#include <algorithm>
#include <span>
#include <utility>

#include "datadir/category_warnings.h"
#include "script/section_access.h"
#include "script/section_memory.h"

namespace dfn {

using internal::MadePair;
using internal::SectionAccess;

// Linear probing; the index is never full, so the walk ends.
std::size_t FileSections::placeOf(std::string_view key, std::size_t hash) const {
  // Needs a non-empty index whose size is a power of two: with 16 places, hash 35 starts at 35 &
  // 15 = 3.
  const std::size_t mask = index_.size() - 1;
  std::size_t at = hash & mask;
  while (index_[at].mark == mark_) {
    const MadePair& made = made_[index_[at].at];
    if (made.hash == hash && made.pair->first == key) {
      break;
    }
    at = (at + 1) & mask;
  }
  return at;
}

void FileSections::noteLines(std::int64_t headerLine, std::int64_t endLine) {
  noting_ = true;
  headerLine_ = headerLine;
  endLine_ = endLine;
}

void FileSections::file(std::string key, const DataSection& section) {
  const bool noted = std::exchange(noting_, false);
  if (noted && noted_.size() == noted_.capacity()) {
    noted_.reserve(std::max<std::size_t>(16, 2 * noted_.capacity()));  // push_back cannot raise
  }
  const auto note = [&](std::uint32_t at) {
    if (noted) {
      noted_.push_back({made_[at].pair->second, at, headerLine_, endLine_});
    }
  };
  const std::size_t hash = internal::storeHashOf(key);
  if (!index_.empty()) {
    const Place& place = index_[placeOf(key, hash)];
    if (place.mark == mark_) {
      std::shared_ptr<const DataSection>& filed = made_[place.at].pair->second;
      if (findings_ != nullptr) {
        if (auto warning = sectionReplaced(key, *filed, false, section.filePath(),
                                           section.lineNumber(), false)) {
          findings_->push_back(std::move(*warning));
        }
      }
      filed = std::make_shared<DataSection>(section);
      note(place.at);
      return;
    }
  }
  if (2 * (made_.size() + 1) > index_.size()) {
    // Placed anew in a larger index.
    index_.assign(std::max<std::size_t>(16, 2 * index_.size()), Place{});
    mark_ = 1;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t position = 0; position < made_.size(); ++position) {
      std::size_t at = made_[position].hash & mask;
      while (index_[at].mark == mark_) {
        at = (at + 1) & mask;
      }
      index_[at] = Place{mark_, static_cast<std::uint32_t>(position)};
    }
  }
  if (made_.size() == made_.capacity()) {
    made_.reserve(std::max<std::size_t>(16, 2 * made_.capacity()));  // push_back cannot raise
  }
  if (findings_ != nullptr) {
    firstFiled_.reserve(made_.capacity());
  }
  const MadePair made = SectionAccess::makePair(memory_, std::move(key), section);
  index_[placeOf(made.pair->first, made.hash)] =
      Place{mark_, static_cast<std::uint32_t>(made_.size())};
  made_.push_back(made);
  note(static_cast<std::uint32_t>(made_.size() - 1));
  if (findings_ != nullptr) {
    firstFiled_.push_back({findings_->size(), section.lineNumber()});
  }
}

// The places noted grow with the findings, so one pass merges them.
void FileSections::addStoreReplacements(const SectionStore& store,
                                        ReplacementWarnings& replacements, std::string_view path,
                                        bool listed, std::vector<CheckError>& findings) const {
  std::vector<CheckError> merged;
  std::size_t copied = 0;
  for (std::size_t position = 0; position < firstFiled_.size(); ++position) {
    const SectionStore::value_type& made = *made_[position].pair;
    const std::size_t hash = made_[position].hash;
    const SectionStore::value_type* filed =
        replacements.mayHold(hash) ? store.find(made.first) : nullptr;
    replacements.hold(hash);
    if (filed == nullptr) {
      continue;
    }
    auto warning =
        replacements.check(made.first, *filed->second, path, firstFiled_[position].line, listed);
    if (!warning) {
      continue;
    }
    for (; copied < firstFiled_[position].at; ++copied) {
      merged.push_back(std::move(findings[copied]));
    }
    merged.push_back(std::move(*warning));
  }
  if (merged.empty()) {
    return;
  }
  for (; copied < findings.size(); ++copied) {
    merged.push_back(std::move(findings[copied]));
  }
  findings = std::move(merged);
}

// The store takes the pairs whether it raises or not.
void FileSections::fileInto(SectionStore& store,
                            const std::function<void(const FiledSection&)>& filed) {
  if (made_.empty()) {  // also when no memory was set
    return;
  }
  if (filed) {
    try {
      for (const Noted& each : noted_) {
        filed(
            FiledSection{*each.section, made_[each.at].pair->first, each.headerLine, each.endLine});
      }
    } catch (...) {
      clear();
      throw;
    }
  }
  try {
    SectionAccess::adopt(store, memory_, made_);
  } catch (...) {
    forget();
    throw;
  }
  forget();
}

void FileSections::clear() {
  noted_.clear();  // its shares in the sections first
  for (const MadePair& made : made_) {
    SectionAccess::destroyPair(made);
  }
  forget();
}

void FileSections::forget() {
  noted_.clear();
  noting_ = false;
  made_.clear();
  firstFiled_.clear();
  findings_ = nullptr;
  if (++mark_ == 0) {
    std::fill(index_.begin(), index_.end(), Place{});
    mark_ = 1;
  }
}

}  // namespace dfn

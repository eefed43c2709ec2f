#include "datadir/file_sections.h"

#include "script/section_access.h"
#include "script/section_memory.h"

namespace dfn {

void FileSections::file(std::string key, const DataSection& section) {
  const auto found = indexOf_.find(key);
  if (found != indexOf_.end()) {
    filed_[found->second].second = std::make_shared<DataSection>(section);
    return;
  }
  auto copy = std::allocate_shared<DataSection>(SectionMemory::Allocator<DataSection>(memory_),
                                                section, internal::InMemory{memory_.get()});
  auto& filed = filed_.emplace_back(std::move(key), std::move(copy));
  indexOf_.emplace(filed.first, filed_.size() - 1);
}

void FileSections::fileInto(SectionStore& store) {
  for (auto& [key, section] : filed_) {
    store.insertOrReplace(std::move(key), std::move(section));
  }
  clear();
}

void FileSections::clear() {
  indexOf_.clear();
  filed_.clear();
}

}  // namespace dfn

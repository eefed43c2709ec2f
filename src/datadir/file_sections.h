// The sections of one script file, checked apart from the store they go to.
#ifndef DFN_DATADIR_FILE_SECTIONS_H
#define DFN_DATADIR_FILE_SECTIONS_H

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "dfn/records.h"
#include "script/check_source.h"

namespace dfn {

class SectionMemory;

// Keeps the sections a checker files, one per key as a store keeps them (a
// later section of the file replaces an earlier one under the same key), in
// the order their keys were first filed, until fileInto() hands them to a
// store. The first copy under a key is made in `memory`, a replacement on
// the heap, where it goes when it is replaced in turn: a file that files one
// header over and over holds two copies, not one per filing. Only the thread
// that owns `memory` may file; the sections may then be handed to a store
// and released on any thread. Nothing raises but std::bad_alloc.
class FileSections final : public SectionFiler {
 public:
  FileSections() = default;

  // Where first copies are made; must be set before filing.
  void useMemory(std::shared_ptr<SectionMemory> memory) { memory_ = std::move(memory); }

  void file(std::string key, const DataSection& section) override;

  // Files every section in `store` (insert or replace), in the order kept,
  // and forgets them.
  void fileInto(SectionStore& store);
  // Releases the sections kept.
  void clear();
  bool empty() const { return filed_.empty(); }

 private:
  std::shared_ptr<SectionMemory> memory_;
  // A deque, so that the keys stay where they are for indexOf_.
  std::deque<std::pair<std::string, std::shared_ptr<DataSection>>> filed_;
  std::unordered_map<std::string_view, std::size_t> indexOf_;  // into filed_
};

}  // namespace dfn

#endif  // DFN_DATADIR_FILE_SECTIONS_H

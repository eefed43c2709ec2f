// The sections of one script file, checked apart from the store they go to.
#ifndef DFN_DATADIR_FILE_SECTIONS_H
#define DFN_DATADIR_FILE_SECTIONS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/error.h"
#include "dfn/records.h"
#include "script/check_source.h"
#include "script/section_access.h"

namespace dfn {

class ReplacementWarnings;
class SectionMemory;

// Keeps the sections a checker files, one per key as a store keeps them (a
// later section of the file replaces an earlier one under the same key), in
// the order their keys were first filed, until fileInto() hands them to a
// store. The first copy under a key is made in `memory`, with the pair the
// store files and its key's hash, so that the store's thread only places it;
// a replacement is made on the heap, where it goes when it is replaced in
// turn: a file that files one header over and over holds two copies, not
// one per filing. Only the thread that owns `memory` may file; the sections
// may then be handed to a store and released on any thread. Nothing raises
// but std::bad_alloc.
class FileSections final : public SectionFiler {
 public:
  FileSections() = default;
  FileSections(const FileSections&) = delete;
  FileSections& operator=(const FileSections&) = delete;
  FileSections(FileSections&&) = delete;
  FileSections& operator=(FileSections&&) = delete;
  ~FileSections() override { clear(); }

  // Where first copies are made: a memory the store lent (see
  // SectionAccess::lentMemory); must be set before filing.
  void useMemory(std::shared_ptr<SectionMemory> memory) { memory_ = std::move(memory); }

  void file(std::string key, const DataSection& section) override;
  // The lines of the section filed next, its header's and its "}"'s, noted
  // by the checker just before it files it (through CheckContext::filed):
  // that filing is kept for fileInto()'s `filed`, the section as filed
  // with it, also when a later one under its key replaces it.
  void noteLines(std::int64_t headerLine, std::int64_t endLine);

  // With `findings`, until clear() or fileInto(): a section that replaces
  // one filed before in the file appends section-replaced there as it is
  // filed, and the first filing of each key notes where in `findings` it
  // came, for addStoreReplacements().
  void watchReplacements(std::vector<CheckError>* findings) { findings_ = findings; }
  // Inserts into `findings` (those watched, or the same ones moved), at the
  // place where each key was first filed, the warning `replacements` gives
  // for the section `store` holds under that key, if it holds one, this
  // being the file `path`, priority-listed when `listed`; and tells
  // `replacements` of each key.
  void addStoreReplacements(const SectionStore& store, ReplacementWarnings& replacements,
                            std::string_view path, bool listed,
                            std::vector<CheckError>& findings) const;

  // Files every section in `store` (insert or replace), in the order kept,
  // and forgets them, also when it raises. First, with `filed`, tells it of
  // every filing noted, in filing order, as the checker would have told it
  // while filing them in the store one by one; what it raises passes out,
  // and the store then takes none of the file's sections. Raises what
  // `filed` raises and std::bad_alloc.
  void fileInto(SectionStore& store, const std::function<void(const FiledSection&)>& filed = {});
  // Releases the sections kept.
  void clear();
  bool empty() const { return made_.empty(); }

 private:
  // Where the index holds the position of `key`, or the empty place for it.
  std::size_t placeOf(std::string_view key, std::size_t hash) const;
  // Drops the pairs kept, which someone else destroys.
  void forget();

  std::shared_ptr<SectionMemory> memory_;
  std::vector<internal::MadePair> made_;  // in the order first filed
  std::vector<CheckError>* findings_ = nullptr;
  // Watched: by made_, the place in findings_ of the key's first filing and
  // the "{" line of its first section, which a later one may have replaced.
  struct FirstFiled {
    std::size_t at;
    std::int64_t line;
  };
  std::vector<FirstFiled> firstFiled_;
  // Open addressing over made_: a power of two of places, at most half in
  // use; a place holds 1 + a position in made_ when its mark is mark_, so
  // that clearing only moves mark_ on.
  struct Place {
    std::uint32_t mark = 0;
    std::uint32_t at = 0;
  };
  std::vector<Place> index_;
  std::uint32_t mark_ = 1;
  // The filings noted, in filing order: the section as filed and its lines.
  struct Noted {
    std::shared_ptr<const DataSection> section;
    std::uint32_t at;  // in made_: its key
    std::int64_t headerLine;
    std::int64_t endLine;
  };
  std::vector<Noted> noted_;
  bool noting_ = false;  // the next filing is noted, with these lines
  std::int64_t headerLine_ = 0;
  std::int64_t endLine_ = 0;
};

}  // namespace dfn

#endif  // DFN_DATADIR_FILE_SECTIONS_H

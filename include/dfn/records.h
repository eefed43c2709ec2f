// The loaded form of the script data: entries, sections and the run's context.
//
// A DataSection holds the text of its entry lines in one buffer of its own and
// hands out KeyValue views into it. A KeyValue of a filed section stays valid
// as long as that section lives; appending to a section, shrinking or
// reopening it invalidates the views it gave before. The checker fills one
// section per file and files an exact-size copy of it at each section end;
// the section store shares the filed ones with whoever asks for them. Line
// numbers count from 0: the first line of a file is line 0. Nothing here
// raises but std::bad_alloc.
#ifndef DFN_RECORDS_H
#define DFN_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/tags.h"

namespace dfn {

// One loaded entry, as views into its section's text.
struct KeyValue {
  std::string_view filePath;
  std::int32_t lineNumber = 0;
  std::string_view rawLine;   // the cleaned entry line
  std::string_view key;       // trimmed text before the first "="
  std::string_view upperKey;  // key with a-z upper-cased
  std::string_view value;     // trimmed text after the first "="
  TagId tagId = -1;
  std::string_view tagText;  // key, or upperKey under the keyword rule
  std::string_view convertedText;
  std::int32_t convertedNumber = 0;
};

// What decoding made of one entry line; `key` and `value` view that line.
struct DecodedEntry {
  enum class Converted : std::uint8_t { Value, Empty, UpperValue };

  std::string_view key;
  std::string_view value;
  TagId tagId = -1;
  bool tagTextIsUpper = false;
  Converted converted = Converted::Value;
  std::int32_t convertedNumber = 0;
};

class DataSection {
 public:
  // `filePath` is shared by all sections of one file.
  DataSection(std::string header, std::shared_ptr<const std::string> filePath,
              std::int32_t lineNumber);

  // Nothing ever draws from a section's engine, so it is always in the state
  // of a default-seeded MT19937; it is made when asked for.
  static std::mt19937 randomEngine() {
    return std::mt19937{};  // NOLINT(cert-msc32-c,cert-msc51-cpp): the default seed is the point
  }

  const std::string& header() const { return header_; }
  std::string_view filePath() const { return *filePath_; }
  std::int32_t lineNumber() const { return lineNumber_; }

  std::size_t entryCount() const { return entries_.size(); }
  // `index` < entryCount().
  KeyValue entry(std::size_t index) const;

  // Appends the entry read from `line` (the cleaned line decoding saw, at
  // most 2047 bytes; the views of `decoded` lie inside it) at `lineNumber`.
  // The text is copied.
  void appendEntry(std::string_view line, std::int32_t lineNumber, const DecodedEntry& decoded);

  // Gives back the slack of the growable buffers once no entry will follow.
  void shrinkToFit();

  // Empties the section and makes it a new one with `header` at `lineNumber`
  // of the same file; its buffers keep their capacity for the entries to come.
  void reopen(std::string_view header, std::int32_t lineNumber);

 private:
  // Offsets of the texts are relative to `text`, the start of the entry's
  // run in text_: the raw line, then the upper-cased copies it needed. An
  // entry line has at most 2047 bytes (the line reader's limit), so that the
  // two flags fit beside its length; the entry takes 32 bytes.
  struct StoredEntry {
    std::size_t text;
    std::int32_t lineNumber;
    std::int32_t convertedNumber;
    std::uint16_t rawLength : 14;
    std::uint16_t tagTextIsUpper : 1;
    std::uint16_t convertedIsEmpty : 1;  // else the converted text is as long as the value
    std::uint16_t keyOffset;
    std::uint16_t keyLength;
    std::uint16_t valueOffset;
    std::uint16_t valueLength;
    std::uint16_t upperKeyOffset;
    std::uint16_t convertedOffset;
    std::int16_t tagId;
  };
  static_assert(sizeof(StoredEntry) == 32);

  std::string header_;
  std::shared_ptr<const std::string> filePath_;
  std::int32_t lineNumber_;
  std::string text_;
  std::vector<StoredEntry> entries_;
};

// Byte-wise key order (bytes compared as unsigned values), keys unique.
using SectionStore = std::map<std::string, std::shared_ptr<DataSection>, std::less<>>;

// The working context of one run. Destroying it empties the store first.
struct CheckContext {
  std::int32_t categoryNumber = -1;  // -1: no category (file mode)
  std::string categoryDirectory;     // empty until a category check sets it
  SectionStore sectionStore;
};

}  // namespace dfn

#endif  // DFN_RECORDS_H

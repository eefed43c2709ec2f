// Reading dfndump's JSON Lines back into plain records for comparison.
//
// Every text of the output carries one byte per code point (U+0000 to
// U+00FF); the readers map the code points back to those bytes and raise
// std::runtime_error for anything that does not have the documented form:
// a missing line end, a field missing, misplaced or of the wrong type, or a
// code point above U+00FF.
#ifndef DFN_TESTS_TAGS_DUMP_READER_H
#define DFN_TESTS_TAGS_DUMP_READER_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace dfn::testing {

// The bytes that `utf8` carries as code points U+0000 to U+00FF.
std::string bytesFromCodePoints(std::string_view utf8);

struct DumpedEntry {
  std::int64_t lineNumber = 0;
  std::string rawLine;
  std::string key;
  std::string upperKey;
  std::string value;
  std::int64_t tagId = -1;
  std::string tagText;
  std::string convertedText;
  std::int64_t convertedNumber = 0;

  bool operator==(const DumpedEntry&) const = default;
};

struct DumpedSection {
  std::int64_t category = -1;
  std::string key;
  std::string header;
  std::string filePath;
  std::int64_t lineNumber = 0;
  std::vector<DumpedEntry> entries;

  bool operator==(const DumpedSection&) const = default;
};

// One parsed line per line of `out`, keys in the order they were written.
std::vector<nlohmann::ordered_json> parseJsonLines(std::string_view out);

// Each line of `out` as a section, its fields checked for name, order and type.
std::vector<DumpedSection> readDump(std::string_view out);

void PrintTo(const DumpedEntry& entry, std::ostream* os);
void PrintTo(const DumpedSection& section, std::ostream* os);

}  // namespace dfn::testing

#endif  // DFN_TESTS_TAGS_DUMP_READER_H

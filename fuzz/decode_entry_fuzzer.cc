// Entry decoding on arbitrary lines, under each of the three category rules.
//
// Input: one byte choosing the rule, one byte choosing a separator, then up to
// two entry lines separated by a LF. splitNumberPair is compared with a slow
// oracle built on the C library's strtol (base 0, then the 32-bit range check,
// as std::stoi reads a number); decodeEntry's result with what the rules say
// it must be; and a DataSection must give back every field of the entries
// appended to it.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dfn/records.h"
#include "dfn/tags.h"
#include "reference_model.h"
#include "script/section_access.h"
#include "tags/decode_entry.h"
#include "tags/entry_split.h"

namespace {

using dfn::fuzz::expect;

constexpr std::int32_t kCategories[] = {-1, 0, 14};  // plain, item, keyword
constexpr std::size_t kMaxLineLength = 2047;         // what the line reader hands on

// Reads the leading number as strtol does with base 0: "0x1F" gives 31, "12ab" gives 12, and "abc"
// gives nothing. The copy supplies the closing NUL that strtol needs and a view may lack.
std::optional<std::int32_t> strtolInt32(std::string_view part) {
  const std::string copy(part);  // a NUL inside ends the number, as in the library
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would spoil
  // the test below.
  errno = 0;
  const long value = std::strtol(copy.c_str(), &end, 0);
  // An end pointer that has not moved means no digits were read. The explicit bounds matter where
  // long has 64 bits and 3000000000 is no overflow for strtol.
  if (end == copy.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// With a space as separator, "7 9" gives 7 and 9, "x 9" gives 0 and 9, and both "7 " and "7 x"
// give 7 twice. Text without the separator gives a default pair, even if it is a number.
dfn::NumberPair oraclePair(std::string_view text, char separator) {
  const std::size_t position = text.find(separator);
  if (position == std::string_view::npos) {
    return {};
  }
  dfn::NumberPair pair;
  pair.first = strtolInt32(text.substr(0, position)).value_or(0);
  const std::string_view rest = text.substr(position + 1);
  pair.second = rest.empty() ? pair.first : strtolInt32(rest).value_or(pair.first);
  return pair;
}

void checkNumberPair(std::string_view text, char separator) {
  const dfn::NumberPair pair = dfn::splitNumberPair(text, separator);
  const dfn::NumberPair expected = oraclePair(text, separator);
  expect(pair.first == expected.first, "splitNumberPair's first number");
  expect(pair.second == expected.second, "splitNumberPair's second number");
  // The shortcut for the first number must agree with the full split on the same text.
  expect(dfn::firstOfNumberPair(text, separator) == expected.first, "firstOfNumberPair");
}

// A plain scan of the tag table, independent of the lookup under test. The key must be in upper
// case already; -1 stands for an unknown key.
dfn::TagId oracleTagId(std::string_view upperKey) {
  for (const dfn::TagName& tag : dfn::tagNames()) {
    if (tag.name == upperKey) {
      return tag.id;
    }
  }
  return -1;
}

// An empty part passes wherever it points, since it refers to no characters.
bool viewsInto(std::string_view part, std::string_view line) {
  return part.empty() ||
         (part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size());
}

// The defaults describe the plain rule: the entry is kept, its tag text stays as written, and its
// value is not converted.
struct Expected {
  std::string key;
  std::string value;
  dfn::TagId tagId = -1;
  bool dropped = false;
  bool tagTextIsUpper = false;
  dfn::internal::DecodedEntry::Converted converted = dfn::internal::DecodedEntry::Converted::Value;
  std::int32_t convertedNumber = 0;
};

// Needs the value and the tag id filled in beforehand, as both decide the outcome.
void convertUnderItemRule(Expected& expected) {
  using Converted = dfn::internal::DecodedEntry::Converted;
  const dfn::ValueKind kind = dfn::valueKindOf(expected.tagId);
  // An empty value drops the entry unless the tag is a flag. This comes before the test of the id,
  // so an unknown key with no value is dropped too.
  expected.dropped = expected.value.empty() && kind != dfn::ValueKind::Flag;
  // Entries with these ids keep their value unconverted and a converted number of 0.
  if (expected.dropped || expected.tagId == -1 || expected.tagId == 85 || expected.tagId == 123) {
    return;
  }
  const dfn::NumberPair numbers = oraclePair(expected.value, ' ');
  switch (kind) {
    // Just one half of the pair is kept: from "3 8" this kind takes 3 and SecondNumber takes 8.
    // The text conversion stays at Value.
    case dfn::ValueKind::FirstNumber:
      expected.convertedNumber = numbers.first;
      break;
    case dfn::ValueKind::SecondNumber:
      expected.convertedNumber = numbers.second;
      break;
    case dfn::ValueKind::UpperText:
      expected.converted = Converted::UpperValue;
      break;
    case dfn::ValueKind::Flag:
    case dfn::ValueKind::ClearedText:
      expected.converted = Converted::Empty;
      break;
    case dfn::ValueKind::Text:
    case dfn::ValueKind::None:
      break;
  }
}

Expected expectedDecoding(std::string_view line, std::int32_t category) {
  Expected expected;
  const std::size_t equals = line.find('=');
  // A line without "=" becomes the key as it stands, untrimmed. Otherwise the first "=" splits it
  // and both sides are trimmed, so " A = b=c " gives the key "A" and the value "b=c".
  expected.key = equals == std::string_view::npos ? std::string(line)
                                                  : dfn::fuzz::trimmed(line.substr(0, equals));
  if (equals != std::string_view::npos) {
    expected.value = dfn::fuzz::trimmed(line.substr(equals + 1));
  }
  expected.tagId = oracleTagId(dfn::fuzz::upper(expected.key));
  // The tag id must be known by now, since the item rule depends on it. Category -1 matches
  // neither branch and keeps the defaults.
  if (category == 0) {
    convertUnderItemRule(expected);
  } else if (category == 14) {
    expected.tagTextIsUpper = true;
  }
  return expected;
}

// Decodes the line with a new context, compares the result with the model field by field, and
// hands it back so that the caller can store it.
std::optional<dfn::internal::DecodedEntry> checkDecoding(std::string_view line,
                                                         std::int32_t category) {
  dfn::CheckContext context;
  context.categoryNumber = category;
  const std::optional<dfn::internal::DecodedEntry> decoded = dfn::decodeEntry(context, line);
  const Expected expected = expectedDecoding(line, category);
  // Settled before the fields are compared, because a dropped entry has none to look at.
  expect(decoded.has_value() != expected.dropped, "whether the entry is kept");
  if (!decoded) {
    return decoded;
  }
  // The decoded entry refers to the line's own memory, so the line must outlive it.
  expect(viewsInto(decoded->key, line) && viewsInto(decoded->value, line),
         "key and value view the line");
  expect(decoded->key == expected.key, "the key");
  expect(decoded->value == expected.value, "the value");
  expect(decoded->tagId == expected.tagId, "the tag id");
  expect(decoded->tagTextIsUpper == expected.tagTextIsUpper, "the tag text's case");
  expect(decoded->converted == expected.converted, "the conversion");
  expect(decoded->convertedNumber == expected.convertedNumber, "the converted number");
  return decoded;
}

// Works out the text a section should return for this entry, from the conversion mark and the
// value.
std::string convertedText(const dfn::internal::DecodedEntry& decoded) {
  switch (decoded.converted) {
    case dfn::internal::DecodedEntry::Converted::Empty:
      return "";
    case dfn::internal::DecodedEntry::Converted::UpperValue:
      return dfn::fuzz::upper(decoded.value);
    case dfn::internal::DecodedEntry::Converted::Value:
      break;
  }
  return std::string(decoded.value);
}

// Compares one stored entry with the line and the decoding it came from. It is called right after
// the append and again at the end.
void checkStoredEntry(const dfn::DataSection& section, std::size_t index, std::string_view line,
                      std::int32_t lineNumber, const dfn::internal::DecodedEntry& decoded) {
  const dfn::KeyValue entry = section.entry(index);
  expect(entry.filePath == section.filePath(), "a stored entry's file path");
  expect(entry.lineNumber == lineNumber, "a stored entry's line number");
  expect(entry.rawLine == line, "a stored entry's raw line");
  expect(entry.key == decoded.key, "a stored entry's key");
  expect(entry.upperKey == dfn::fuzz::upper(decoded.key), "a stored entry's upper-case key");
  expect(entry.value == decoded.value, "a stored entry's value");
  expect(entry.tagId == decoded.tagId, "a stored entry's tag id");
  // The upper-case key is expected under all rules, but the tag text is in upper case just when
  // the decoding asks for it.
  expect(entry.tagText ==
             (decoded.tagTextIsUpper ? dfn::fuzz::upper(decoded.key) : std::string(decoded.key)),
         "a stored entry's tag text");
  expect(entry.convertedText == convertedText(decoded), "a stored entry's converted text");
  expect(entry.convertedNumber == decoded.convertedNumber, "a stored entry's converted number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The two choice bytes must be there before they are read.
  if (size < 2) {
    return 0;
  }
  // A first byte of 5 leaves 2 and so picks category 14.
  const std::int32_t category = kCategories[data[0] % 3];
  const auto separator = static_cast<char>(data[1]);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  // The whole rest is split, line feeds included. The space is tested on each input because the
  // item rule splits at it; the input's own byte adds other separators.
  checkNumberPair(rest, ' ');
  checkNumberPair(rest, separator);

  const std::size_t feed = rest.find('\n');
  // The second line takes all that follows the first LF, even further LFs. Without an LF it must
  // be set empty, since npos + 1 wraps to 0 and would give the first line again.
  const std::string_view lines[] = {rest.substr(0, feed), feed == std::string_view::npos
                                                              ? std::string_view()
                                                              : rest.substr(feed + 1)};
  dfn::DataSection section("FUZZ", std::make_shared<const std::string>("fuzz.dfn"), 0);
  std::vector<std::pair<std::string_view, dfn::internal::DecodedEntry>> appended;
  // The second line is appended twice, so that entries follow one another in
  // the section's buffer.
  for (const std::string_view line : {lines[0], lines[1], lines[1]}) {
    if (line.empty() || line.size() > kMaxLineLength) {
      continue;
    }
    const std::optional<dfn::internal::DecodedEntry> decoded = checkDecoding(line, category);
    if (!decoded) {
      continue;
    }
    // Numbers count the kept entries from 1, which lets the last loop work them out again from the
    // index.
    const auto lineNumber = static_cast<std::int32_t>(appended.size() + 1);
    dfn::internal::SectionAccess::appendEntry(section, line, lineNumber, *decoded);
    // The new entry's index is the old size of the list, so this check must come before the list
    // grows.
    checkStoredEntry(section, appended.size(), line, lineNumber, *decoded);
    appended.emplace_back(line, *decoded);
  }
  // Shrinking may move the stored text, so all entries are read back after it. The same pass shows
  // whether later appends disturbed earlier entries.
  dfn::internal::SectionAccess::shrinkToFit(section);
  expect(section.entryCount() == appended.size(), "the section's entry count");
  for (std::size_t i = 0; i < appended.size(); ++i) {
    checkStoredEntry(section, i, appended[i].first, static_cast<std::int32_t>(i + 1),
                     appended[i].second);
  }
  return 0;
}

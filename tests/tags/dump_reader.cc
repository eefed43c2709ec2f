/*
 * Turns each line of JSON output into records that tests can compare with ==, and prints those
 * records readably when a comparison fails. Control runs from readDump through parseJsonLines to
 * sectionOf, which calls entryOf for each element of its entries array. Both converters check the
 * whole field list with requireFields before they fetch a value through integerAt or bytesAt.
 * Deviations found by these checks go through fail, which throws, so a caller gets complete
 * records or none.
 */
#include "dump_reader.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace dfn::testing {
namespace {

using nlohmann::ordered_json;

// The order here is part of the check, because requireFields compares position by position. A new
// output field must be added at its place here as well as in the record and its converter.
constexpr std::array<std::string_view, 6> kSectionFields{"category", "key",        "header",
                                                         "filePath", "lineNumber", "entries"};
constexpr std::array<std::string_view, 9> kEntryFields{
    "lineNumber", "rawLine", "key",           "upperKey",       "value",
    "tagId",      "tagText", "convertedText", "convertedNumber"};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// The object's field names must be exactly `expected`, in that order.
template <std::size_t N>
void requireFields(const ordered_json& object, const std::array<std::string_view, N>& expected) {
  // items() also walks arrays, with the indexes as keys, so the type is settled before the loop.
  if (!object.is_object()) {
    fail("not an object: " + object.dump());
  }
  std::size_t index = 0;
  for (const auto& item : object.items()) {
    // The bound is tested first, so expected[index] stays inside the array when the object has a
    // surplus field.
    if (index >= N || item.key() != expected[index]) {
      fail("unexpected field \"" + item.key() + "\" at position " + std::to_string(index));
    }
    ++index;
  }
  // Surplus fields have already thrown inside the loop, so a difference here means that trailing
  // fields are missing.
  if (index != N) {
    fail("only " + std::to_string(index) + " fields");
  }
}

std::int64_t integerAt(const ordered_json& object, std::string_view name) {
  const ordered_json& field = object.at(std::string(name));
  // Without this test get would quietly convert a value such as 1.5 to 1.
  if (!field.is_number_integer()) {
    fail(std::string(name) + " is no integer: " + field.dump());
  }
  return field.get<std::int64_t>();
}

std::string bytesAt(const ordered_json& object, std::string_view name) {
  const ordered_json& field = object.at(std::string(name));
  if (!field.is_string()) {
    fail(std::string(name) + " is no string: " + field.dump());
  }
  return bytesFromCodePoints(field.get<std::string>());
}

DumpedEntry entryOf(const ordered_json& object) {
  requireFields(object, kEntryFields);
  DumpedEntry entry;
  entry.lineNumber = integerAt(object, "lineNumber");
  entry.rawLine = bytesAt(object, "rawLine");
  entry.key = bytesAt(object, "key");
  entry.upperKey = bytesAt(object, "upperKey");
  entry.value = bytesAt(object, "value");
  entry.tagId = integerAt(object, "tagId");
  entry.tagText = bytesAt(object, "tagText");
  entry.convertedText = bytesAt(object, "convertedText");
  entry.convertedNumber = integerAt(object, "convertedNumber");
  return entry;
}

DumpedSection sectionOf(const ordered_json& object) {
  requireFields(object, kSectionFields);
  DumpedSection section;
  section.category = integerAt(object, "category");
  section.key = bytesAt(object, "key");
  section.header = bytesAt(object, "header");
  section.filePath = bytesAt(object, "filePath");
  section.lineNumber = integerAt(object, "lineNumber");
  const ordered_json& entries = object.at("entries");
  if (!entries.is_array()) {
    fail("entries is no array: " + entries.dump());
  }
  for (const ordered_json& entry : entries) {
    section.entries.push_back(entryOf(entry));
  }
  return section;
}

// Bytes as C would write them in a string literal, for failure messages.
std::string printable(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out.push_back(c);
    } else {
      // Four characters and the closing NUL fit in eight. The cast to unsigned char above keeps A0
      // from being sign-extended and printed as FFFFFFA0.
      std::array<char, 8> escape{};
      std::snprintf(escape.data(), escape.size(), "\\x%02X", byte);
      out += escape.data();
    }
  }
  return out + "\"";
}

}  // namespace

std::string bytesFromCodePoints(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes.push_back(static_cast<char>(lead));
      continue;
    }
    // U+0080 to U+00FF take two bytes in UTF-8, led by C2 or C3. Any other lead above 7F is
    // refused, and so is a lead with no byte after it.
    if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size()) {
      fail("code point above U+00FF or broken UTF-8 at byte " + std::to_string(i));
    }
    // Steps onto the trail byte; the loop's own increment then moves past it.
    const auto trail = static_cast<unsigned char>(utf8[++i]);
    if ((trail & 0xC0U) != 0x80U) {
      fail("broken UTF-8 at byte " + std::to_string(i));
    }
    // The lead gives the top two bits and the trail the low six: C3 A9 becomes C0 | 29 = E9.
    bytes.push_back(static_cast<char>(((lead & 0x03U) << 6U) | (trail & 0x3FU)));
  }
  return bytes;
}

std::vector<ordered_json> parseJsonLines(std::string_view out) {
  std::vector<ordered_json> lines;
  while (!out.empty()) {
    const std::size_t end = out.find('\n');
    if (end == std::string_view::npos) {
      fail("last line has no line end");
    }
    lines.push_back(ordered_json::parse(out.substr(0, end)));
    // Drops the line together with its line end. With npos the + 1 would wrap to 0 and the loop
    // would never end, so the check above has to come first.
    out.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<DumpedSection> readDump(std::string_view out) {
  std::vector<DumpedSection> sections;
  for (const ordered_json& line : parseJsonLines(out)) {
    sections.push_back(sectionOf(line));
  }
  return sections;
}

// googletest finds this overload by the namespace of its argument, so it has to stay beside the
// record types.
void PrintTo(const DumpedEntry& entry, std::ostream* os) {
  *os << "{line " << entry.lineNumber << ", raw " << printable(entry.rawLine) << ", key "
      << printable(entry.key) << ", upper " << printable(entry.upperKey) << ", value "
      << printable(entry.value) << ", tag " << entry.tagId << ", tagText "
      << printable(entry.tagText) << ", converted " << printable(entry.convertedText) << ", "
      << entry.convertedNumber << "}";
}

void PrintTo(const DumpedSection& section, std::ostream* os) {
  *os << "{category " << section.category << ", key " << printable(section.key) << ", header "
      << printable(section.header) << ", file " << printable(section.filePath) << ", line "
      << section.lineNumber << ", entries [";
  for (const DumpedEntry& entry : section.entries) {
    *os << "\n  ";
    PrintTo(entry, os);
  }
  *os << "]}";
}

}  // namespace dfn::testing

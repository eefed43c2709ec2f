// appendJsonString: bytes as code points U+0000 to U+00FF in a JSON string;
// the numbers of a section line.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/json_lines.h"
#include "dump_reader.h"
#include "script/section_access.h"

namespace dfn {
namespace {

// The counter is an int because a char could never reach 256 and the loop would not end. The
// string holds the NUL byte as its first character.
std::string everyByte() {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) {
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

// Undoes both layers of the encoding: the parser resolves the escapes to UTF-8, then the code
// points are mapped back to single bytes.
std::string readBack(const std::string& json) {
  return testing::bytesFromCodePoints(nlohmann::json::parse(json).get<std::string>());
}

// Checks the round trip and not the spelling, so the writer is free to choose between equivalent
// escapes.
TEST(AppendJsonString, WritesEveryByteSoThatAParserGivesItBack) {
  const std::string bytes = everyByte();
  std::string json;
  appendJsonString(json, bytes);
  EXPECT_EQ(readBack(json), bytes);
}

TEST(AppendJsonString, WritesEachByteOnItsOwnSoThatAParserGivesItBack) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text = std::string("a") + static_cast<char>(byte) + "b";
    std::string json;
    appendJsonString(json, text);
    EXPECT_EQ(readBack(json), text) << "byte " << byte;
    // A raw control character would break the line (and JSON forbids it).
    for (const char c : json) {
      // Without the cast, bytes above 0x7F would be negative where char is signed and would fail
      // the comparison.
      EXPECT_GE(static_cast<unsigned char>(c), 0x20U) << "byte " << byte;
    }
  }
}

TEST(AppendJsonString, AppendsToWhatIsThere) {
  std::string json = "[";
  // An empty text must still produce its two quotes; without them the array would start with a
  // comma and not parse.
  appendJsonString(json, "");
  json += ",";
  appendJsonString(json, "\"\\");
  json += "]";
  const auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed, (nlohmann::json{"", "\"\\"}));
}

// Small numbers are copied from a table and the rest converted: both sides of
// each edge, and the extremes, must read back as themselves.
TEST(AppendSectionLine, WritesEveryNumberAsItIs) {
  // The smallest value has no positive counterpart in 32 bits, so a conversion that simply negates
  // its input would overflow on it.
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<std::int32_t> numbers{kMin, -1000, -2,  -1,   0,    1,      9,   10,
                                          99,   100,   999, 1000, 1001, 123456, kMax};
  for (const std::int32_t number : numbers) {
    DataSection section("S", std::make_shared<const std::string>("n.dfn"), number);
    const std::string line = "K=v";
    // The key and value are views into line, which is a named string so that they stay valid
    // during the call. Negative numbers get the tag id -1 because % would keep their sign, as in
    // -2 % 200 = -2; the others stay within 0 to 199, such as 999 giving 199 and 1000 giving 0.
    internal::SectionAccess::appendEntry(
        section, line, number,
        internal::DecodedEntry{.key = std::string_view(line).substr(0, 1),
                               .value = std::string_view(line).substr(2),
                               .tagId = number < 0 ? -1 : number % 200,
                               .convertedNumber = number});
    std::string json;
    appendSectionLine(json, number, "S", section);
    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed.at("category"), number);
    EXPECT_EQ(parsed.at("lineNumber"), number);
    const auto& entry = parsed.at("entries").at(0);
    EXPECT_EQ(entry.at("lineNumber"), number);
    EXPECT_EQ(entry.at("tagId"), number < 0 ? -1 : number % 200);
    EXPECT_EQ(entry.at("convertedNumber"), number);
    // Looks at the raw text because the parsed comparison would also accept 1.0 for 1. The closing
    // brace in the pattern makes sure that no further digits follow and that this field ends the
    // entry.
    EXPECT_NE(json.find(",\"convertedNumber\":" + std::to_string(number) + "}"), std::string::npos)
        << json;
  }
}

// Lines are counted in 64 bits: a file may have more than 2^31 of them.
TEST(AppendSectionLine, WritesLineNumbersOfSixtyFourBits) {
  // Each value would change if cut to 32 bits: 2^31 would turn negative and 2^32 + 5 would become
  // 5.
  const std::vector<std::int64_t> numbers{std::int64_t{1} << 31, (std::int64_t{1} << 32) + 5,
                                          std::numeric_limits<std::int64_t>::max()};
  for (const std::int64_t number : numbers) {
    // The section gets number - 1 and its entry gets number, so mixing up the two line numbers
    // would show.
    DataSection section("S", std::make_shared<const std::string>("n.dfn"), number - 1);
    const std::string line = "K=v";
    internal::SectionAccess::appendEntry(
        section, line, number,
        internal::DecodedEntry{.key = std::string_view(line).substr(0, 1),
                               .value = std::string_view(line).substr(2)});
    std::string json;
    appendSectionLine(json, 0, "S", section);
    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed.at("lineNumber").get<std::int64_t>(), number - 1) << json;
    EXPECT_EQ(parsed.at("entries").at(0).at("lineNumber").get<std::int64_t>(), number) << json;
  }
}

}  // namespace
}  // namespace dfn

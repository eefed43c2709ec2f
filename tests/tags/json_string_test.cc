// appendJsonString: bytes as code points U+0000 to U+00FF in a JSON string.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/json_lines.h"
#include "dump_reader.h"

namespace dfn {
namespace {

std::string everyByte() {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) {
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::string readBack(const std::string& json) {
  return testing::bytesFromCodePoints(nlohmann::json::parse(json).get<std::string>());
}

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
      EXPECT_GE(static_cast<unsigned char>(c), 0x20U) << "byte " << byte;
    }
  }
}

TEST(AppendJsonString, AppendsToWhatIsThere) {
  std::string json = "[";
  appendJsonString(json, "");
  json += ",";
  appendJsonString(json, "\"\\");
  json += "]";
  const auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed, (nlohmann::json{"", "\"\\"}));
}

}  // namespace
}  // namespace dfn

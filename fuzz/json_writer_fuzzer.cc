// dfndump's writer on arbitrary bytes: through JSON and back, byte for byte.
//
// appendJsonString's output is read back twice: by a strict decoder written
// here (valid UTF-8 only, no raw control characters, every escape of JSON)
// and by nlohmann::json; each code point must map back to one input byte. A
// section line made of the same bytes must parse as JSON and give back its
// header, path and entry fields.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/json_lines.h"
#include "dfn/records.h"
#include "reference_model.h"
#include "script/section_access.h"
#include "tags/decode_entry.h"

namespace {

using dfn::fuzz::expect;

class StrictStringReader {
 public:
  explicit StrictStringReader(std::string_view json) : json_(json) {}

  // The bytes the JSON string stands for, each code point taken as one byte;
  // nothing when the text is no valid JSON string or holds a code point above
  // U+00FF.
  std::optional<std::string> bytes() {
    if (!take('"')) {
      return std::nullopt;
    }
    std::string result;
    for (;;) {
      if (at_ == json_.size()) {
        return std::nullopt;
      }
      const auto c = static_cast<unsigned char>(json_[at_++]);
      std::uint32_t codePoint = 0;
      if (c == '"') {
        break;
      }
      if (c < 0x20) {
        return std::nullopt;
      }
      if (c == '\\') {
        if (!escape(codePoint)) {
          return std::nullopt;
        }
      } else if (!utf8(c, codePoint)) {
        return std::nullopt;
      }
      if (codePoint > 0xFF) {
        return std::nullopt;
      }
      result.push_back(static_cast<char>(codePoint));
    }
    if (at_ != json_.size()) {
      return std::nullopt;
    }
    return result;
  }

 private:
  bool take(char c) {
    if (at_ < json_.size() && json_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool hex4(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_ == json_.size()) {
        return false;
      }
      const char c = json_[at_++];
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      value = value * 16 + digit;
    }
    return true;
  }

  bool escape(std::uint32_t& codePoint) {
    if (at_ == json_.size()) {
      return false;
    }
    switch (json_[at_++]) {
      case '"':
        codePoint = '"';
        return true;
      case '\\':
        codePoint = '\\';
        return true;
      case '/':
        codePoint = '/';
        return true;
      case 'b':
        codePoint = '\b';
        return true;
      case 'f':
        codePoint = '\f';
        return true;
      case 'n':
        codePoint = '\n';
        return true;
      case 'r':
        codePoint = '\r';
        return true;
      case 't':
        codePoint = '\t';
        return true;
      case 'u':
        // A surrogate could only stand for a code point above U+00FF.
        return hex4(codePoint) && (codePoint < 0xD800 || codePoint > 0xDFFF);
      default:
        return false;
    }
  }

  // One UTF-8 sequence starting with `lead`, shortest form only.
  bool utf8(unsigned char lead, std::uint32_t& codePoint) {
    int continuation = 0;
    if (lead < 0x80) {
      codePoint = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      codePoint = lead & 0x1FU;
      continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      codePoint = lead & 0x0FU;
      continuation = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      codePoint = lead & 0x07U;
      continuation = 3;
    } else {
      return false;
    }
    for (int i = 0; i < continuation; ++i) {
      if (at_ == json_.size()) {
        return false;
      }
      const auto next = static_cast<unsigned char>(json_[at_++]);
      if ((next & 0xC0U) != 0x80U) {
        return false;
      }
      codePoint = (codePoint << 6U) | (next & 0x3FU);
    }
    constexpr std::uint32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
    return codePoint >= kShortest[continuation] && codePoint <= 0x10FFFF &&
           (codePoint < 0xD800 || codePoint > 0xDFFF);
  }

  std::string_view json_;
  std::size_t at_ = 0;
};

// nlohmann gives the string as UTF-8; each code point stands for one byte.
// nlohmann's own writer escapes it again for the strict reader.
std::string bytesOfUtf8(const std::string& text) {
  const std::string json = nlohmann::json(text).dump(-1, ' ', false);
  StrictStringReader reader(json);
  const std::optional<std::string> bytes = reader.bytes();
  expect(bytes.has_value(), "nlohmann's string holds code points up to U+00FF only");
  return *bytes;
}

void checkStringRoundTrip(std::string_view input) {
  std::string json = "unchanged";
  dfn::appendJsonString(json, input);
  expect(json.starts_with("unchanged"), "appendJsonString appends");
  json.erase(0, 9);
  StrictStringReader reader(json);
  const std::optional<std::string> back = reader.bytes();
  expect(back.has_value(), "the output is one valid JSON string");
  expect(*back == input, "the strict reader gives back the input");
  const nlohmann::json parsed = nlohmann::json::parse(json);
  expect(parsed.is_string(), "nlohmann reads a string");
  expect(bytesOfUtf8(parsed.get<std::string>()) == input, "nlohmann gives back the input");
}

std::string bytesOf(const nlohmann::json& field) {
  expect(field.is_string(), "a text field is a JSON string");
  return bytesOfUtf8(field.get<std::string>());
}

// The input as a section's header and path and, when it fits on a line, as
// an entry line decoded under the plain rule.
void checkSectionLine(std::string_view input) {
  const std::string header(input);
  const dfn::DataSection section = [&] {
    dfn::DataSection made(header, std::make_shared<const std::string>(input), 3);
    if (!input.empty() && input.size() <= 2047) {
      const dfn::CheckContext context;
      if (const auto decoded = dfn::decodeEntry(context, input)) {
        dfn::internal::SectionAccess::appendEntry(made, input, 4, *decoded);
      }
    }
    return made;
  }();
  std::string line;
  dfn::appendSectionLine(line, -1, header, section);
  expect(line.ends_with("\n") && line.find('\n') == line.size() - 1, "one line");
  const nlohmann::json parsed = nlohmann::json::parse(line);
  expect(parsed.at("category") == -1, "the category");
  expect(bytesOf(parsed.at("key")) == input, "the key");
  expect(bytesOf(parsed.at("header")) == input, "the header");
  expect(bytesOf(parsed.at("filePath")) == input, "the file path");
  expect(parsed.at("lineNumber") == 3, "the section's line number");
  const nlohmann::json& entries = parsed.at("entries");
  expect(entries.size() == section.entryCount(), "the entry count");
  for (std::size_t i = 0; i < section.entryCount(); ++i) {
    const dfn::KeyValue entry = section.entry(i);
    const nlohmann::json& written = entries.at(i);
    expect(written.at("lineNumber") == entry.lineNumber, "an entry's line number");
    expect(bytesOf(written.at("rawLine")) == entry.rawLine, "an entry's raw line");
    expect(bytesOf(written.at("key")) == entry.key, "an entry's key");
    expect(bytesOf(written.at("upperKey")) == entry.upperKey, "an entry's upper-case key");
    expect(bytesOf(written.at("value")) == entry.value, "an entry's value");
    expect(written.at("tagId") == entry.tagId, "an entry's tag id");
    expect(bytesOf(written.at("tagText")) == entry.tagText, "an entry's tag text");
    expect(bytesOf(written.at("convertedText")) == entry.convertedText,
           "an entry's converted text");
    expect(written.at("convertedNumber") == entry.convertedNumber, "an entry's converted number");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkStringRoundTrip(input);
  checkSectionLine(input);
  return 0;
}

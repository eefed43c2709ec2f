#include "app/json_lines.h"

#include <array>
#include <charconv>

#include "app/output.h"
#include "script/line_reader.h"

namespace dfn {
namespace {

void appendNumber(std::string& out, std::int64_t number) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  out.append(digits.data(), result.ptr);
}

void appendEscape(std::string& out, unsigned char byte) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  switch (byte) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\u00";
      out.push_back(kHex[byte >> 4U]);
      out.push_back(kHex[byte & 0xFU]);
      return;
  }
}

bool needsEscape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

// "name": with the comma before it unless it opens the object.
void appendName(std::string& out, std::string_view name, bool first = false) {
  if (!first) {
    out.push_back(',');
  }
  out.push_back('"');
  out.append(name);
  out += "\":";
}

void appendEntry(std::string& out, const KeyValue& entry) {
  out.push_back('{');
  appendName(out, "lineNumber", true);
  appendNumber(out, entry.lineNumber);
  appendName(out, "rawLine");
  appendJsonString(out, entry.rawLine);
  appendName(out, "key");
  appendJsonString(out, entry.key);
  appendName(out, "upperKey");
  appendJsonString(out, entry.upperKey);
  appendName(out, "value");
  appendJsonString(out, entry.value);
  appendName(out, "tagId");
  appendNumber(out, entry.tagId);
  appendName(out, "tagText");
  appendJsonString(out, entry.tagText);
  appendName(out, "convertedText");
  appendJsonString(out, entry.convertedText);
  appendName(out, "convertedNumber");
  appendNumber(out, entry.convertedNumber);
  out.push_back('}');
}

}  // namespace

void appendJsonString(std::string& out, std::string_view bytes) {
  out.push_back('"');
  std::size_t plainStart = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80 && !needsEscape(byte)) {
      continue;
    }
    out.append(bytes.substr(plainStart, i - plainStart));
    plainStart = i + 1;
    if (byte >= 0x80) {
      out.push_back(static_cast<char>(0xC0U | (byte >> 6U)));
      out.push_back(static_cast<char>(0x80U | (byte & 0x3FU)));
    } else {
      appendEscape(out, byte);
    }
  }
  out.append(bytes.substr(plainStart));
  out.push_back('"');
}

namespace {

void appendSectionHead(std::string& out, std::int32_t category, std::string_view key,
                       const DataSection& section) {
  out.push_back('{');
  appendName(out, "category", true);
  appendNumber(out, category);
  appendName(out, "key");
  appendJsonString(out, key);
  appendName(out, "header");
  appendJsonString(out, section.header());
  appendName(out, "filePath");
  appendJsonString(out, section.filePath());
  appendName(out, "lineNumber");
  appendNumber(out, section.lineNumber());
  appendName(out, "entries");
  out.push_back('[');
}

void appendEntryOf(std::string& out, const DataSection& section, std::size_t index) {
  if (index > 0) {
    out.push_back(',');
  }
  appendEntry(out, section.entry(index));
}

constexpr std::string_view kSectionTail = "]}\n";
constexpr std::size_t kChunkSize = std::size_t{64} * 1024;

}  // namespace

void appendSectionLine(std::string& out, std::int32_t category, std::string_view key,
                       const DataSection& section) {
  appendSectionHead(out, category, key, section);
  for (std::size_t i = 0; i < section.entryCount(); ++i) {
    appendEntryOf(out, section, i);
  }
  out += kSectionTail;
}

void writeSectionLines(Output& output, const CheckContext& context) {
  // Built in chunks, so that a section of any size needs a fixed buffer.
  std::string chunk;
  chunk.reserve(kChunkSize + LineReader::kMaxLineLength * 16);
  for (const auto& [key, section] : context.sectionStore) {
    appendSectionHead(chunk, context.categoryNumber, key, *section);
    for (std::size_t i = 0; i < section->entryCount(); ++i) {
      appendEntryOf(chunk, *section, i);
      if (chunk.size() >= kChunkSize) {
        output.write(chunk);
        chunk.clear();
      }
    }
    chunk += kSectionTail;
  }
  output.write(chunk);
}

}  // namespace dfn

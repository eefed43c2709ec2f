#include "dfn/records.h"

#include <utility>

#include "script/text.h"

namespace dfn {
namespace {

std::uint16_t narrow(std::size_t value) { return static_cast<std::uint16_t>(value); }

// Where `part` starts inside `line`; an empty part may view anything.
std::uint16_t offsetIn(std::string_view line, std::string_view part) {
  return part.empty() ? 0 : narrow(static_cast<std::size_t>(part.data() - line.data()));
}

}  // namespace

DataSection::DataSection(std::string header, std::shared_ptr<const std::string> filePath,
                         std::int32_t lineNumber)
    : header_(std::move(header)), filePath_(std::move(filePath)), lineNumber_(lineNumber) {}

void DataSection::appendEntry(std::string_view line, std::int32_t lineNumber,
                              const DecodedEntry& decoded) {
  StoredEntry stored{};
  stored.text = text_.size();
  stored.lineNumber = lineNumber;
  stored.convertedNumber = decoded.convertedNumber;
  stored.rawLength = narrow(line.size());
  stored.keyOffset = offsetIn(line, decoded.key);
  stored.keyLength = narrow(decoded.key.size());
  stored.valueOffset = offsetIn(line, decoded.value);
  stored.valueLength = narrow(decoded.value.size());
  stored.tagId = static_cast<std::int16_t>(decoded.tagId);
  stored.tagTextIsUpper = decoded.tagTextIsUpper;
  text_.append(line);

  stored.upperKeyOffset = stored.keyOffset;
  if (hasLowerAscii(decoded.key)) {
    stored.upperKeyOffset = narrow(text_.size() - stored.text);
    for (const char c : decoded.key) {
      text_.push_back(toUpperAscii(c));
    }
  }

  switch (decoded.converted) {
    case DecodedEntry::Converted::Value:
      stored.convertedOffset = stored.valueOffset;
      stored.convertedLength = stored.valueLength;
      break;
    case DecodedEntry::Converted::Empty:
      stored.convertedOffset = 0;
      stored.convertedLength = 0;
      break;
    case DecodedEntry::Converted::UpperValue:
      stored.convertedOffset = stored.valueOffset;
      stored.convertedLength = stored.valueLength;
      if (hasLowerAscii(decoded.value)) {
        stored.convertedOffset = narrow(text_.size() - stored.text);
        for (const char c : decoded.value) {
          text_.push_back(toUpperAscii(c));
        }
      }
      break;
  }
  entries_.push_back(stored);
}

KeyValue DataSection::entry(std::size_t index) const {
  const StoredEntry& stored = entries_[index];
  const std::string_view text = std::string_view(text_).substr(stored.text);
  KeyValue entry;
  entry.filePath = *filePath_;
  entry.lineNumber = stored.lineNumber;
  entry.rawLine = text.substr(0, stored.rawLength);
  entry.key = text.substr(stored.keyOffset, stored.keyLength);
  entry.upperKey = text.substr(stored.upperKeyOffset, stored.keyLength);
  entry.value = text.substr(stored.valueOffset, stored.valueLength);
  entry.tagId = stored.tagId;
  entry.tagText = stored.tagTextIsUpper ? entry.upperKey : entry.key;
  entry.convertedText = text.substr(stored.convertedOffset, stored.convertedLength);
  entry.convertedNumber = stored.convertedNumber;
  return entry;
}

void DataSection::shrinkToFit() {
  text_.shrink_to_fit();
  entries_.shrink_to_fit();
}

}  // namespace dfn

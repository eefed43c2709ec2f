/*
 * Keeps the texts of a section in one growing buffer and, per entry, a small record of offsets
 * into it. Appending copies the raw line, adds upper-cased copies only where they would differ,
 * then records where each part starts; reading an entry turns those numbers back into views. As
 * the records hold positions and not pointers, copying, moving or shrinking the buffers needs no
 * fix-up. Text and records must be emptied together, so moved-from sections go through the same
 * reopening step.
 */
#include "dfn/records.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "script/faults.h"
#include "script/section_access.h"
#include "text/text.h"

namespace dfn {

using internal::SectionAccess;
using internal::StoredEntry;

namespace {

// Drops high bits unchecked. The line limit in appendEntry keeps offsets in range: the furthest
// start, that of an upper-cased value, is at most 16383 (line) + 16383 (key) = 32766.
std::uint16_t narrow(std::size_t value) { return static_cast<std::uint16_t>(value); }

// Where `part` starts inside `line`; an empty part may view anything.
std::uint16_t offsetIn(std::string_view line, std::string_view part) {
  return part.empty() ? 0 : narrow(static_cast<std::size_t>(part.data() - line.data()));
}

// Appends `text` upper-cased to `buffer`; returns where it starts from `base`.
std::uint16_t appendUpperCased(pmr::string& buffer, std::size_t base, std::string_view text) {
  const std::size_t start = buffer.size();
  buffer.append(text);
  // Taken only after the append, which may move the buffer.
  char* copy = buffer.data() + start;
  for (std::size_t i = 0; i < text.size(); ++i) {
    copy[i] = toUpperAscii(copy[i]);
  }
  return narrow(start - base);
}

// The line of an entry kept in full right before its run at `text`.
std::int64_t farLineBefore(const char* text) {
  std::int64_t lineNumber = 0;
  // Copied bytewise because an entry's run starts at any address, aligned or not.
  std::memcpy(&lineNumber, text - sizeof lineNumber, sizeof lineNumber);
  return lineNumber;
}

}  // namespace

DataSection::DataSection(std::string header, std::shared_ptr<const std::string> filePath,
                         std::int64_t lineNumber)
    : header_(std::move(header)), filePath_(std::move(filePath)), lineNumber_(lineNumber) {}

DataSection::DataSection(const DataSection& other) = default;

// Only the text and the entries are made in the given memory; the header is copied outside it.
DataSection::DataSection(const DataSection& other, const internal::InMemory& memory)
    : header_(other.header_),
      filePath_(other.filePath_),
      lineNumber_(other.lineNumber_),
      text_(other.text_, memory.memory),
      entries_(other.entries_, memory.memory) {}

// NOLINTNEXTLINE(performance-noexcept-move-constructor): copies buffers that lie elsewhere
DataSection::DataSection(DataSection&& other)
    : header_(std::move(other.header_)),
      filePath_(std::move(other.filePath_)),
      lineNumber_(other.lineNumber_),
      text_(std::move(other.text_), pmr::get_default_resource()),
      entries_(std::move(other.entries_), pmr::get_default_resource()) {
  // Between different memory resources the moves above copy elements and can leave the source
  // filled, so it is emptied explicitly.
  SectionAccess::reopen(other, {}, 0);
}

DataSection& DataSection::operator=(const DataSection& other) = default;

// NOLINTNEXTLINE(performance-noexcept-move-constructor): as the move constructor
DataSection& DataSection::operator=(DataSection&& other) {
  // Without this test a self-move would end in reopen() and lose the section's own entries.
  if (this != &other) {
    header_ = std::move(other.header_);
    filePath_ = std::move(other.filePath_);
    lineNumber_ = other.lineNumber_;
    text_ = std::move(other.text_);
    entries_ = std::move(other.entries_);
    SectionAccess::reopen(other, {}, 0);
  }
  return *this;
}

DataSection::~DataSection() = default;

std::size_t DataSection::entryCount() const { return entries_.size(); }

void SectionAccess::appendEntry(DataSection& section, std::string_view line,
                                std::int64_t lineNumber, const DecodedEntry& decoded) {
  // Checked before the buffer is touched, so a refused line leaves the section unchanged.
  if (line.size() > kMaxEntryLine) {
    throw std::length_error(std::string(faults::kEntryLineTooLong));
  }
  // Unsigned, so that no distance overflows; a line before the section's
  // wraps far.
  const std::uint64_t distance =
      static_cast<std::uint64_t>(lineNumber) - static_cast<std::uint64_t>(section.lineNumber_);
  const bool far = lineNumber < section.lineNumber_ || distance >= StoredEntry::kFarLine;
  pmr::string& buffer = section.text_;
  if (far) {
    char bytes[sizeof lineNumber];
    std::memcpy(bytes, &lineNumber, sizeof lineNumber);
    buffer.append(bytes, sizeof bytes);
  }
  // Taken after the far line number, so that entry() finds it just before the run: from size 100,
  // the number fills 100 to 107 and the run starts at 108.
  const std::size_t text = buffer.size();
  buffer.append(line);
  const std::uint16_t keyOffset = offsetIn(line, decoded.key);
  const std::uint16_t valueOffset = offsetIn(line, decoded.value);

  std::uint16_t upperKeyOffset = keyOffset;
  // For "name=Bob" with both copies needed the run is "name=BobNAMEBOB": upper key at 8, upper
  // value at 12. Upper-casing keeps the length, so one stored length serves both forms.
  if (hasLowerAscii(decoded.key)) {
    upperKeyOffset = appendUpperCased(buffer, text, decoded.key);
  }

  std::uint16_t convertedOffset = valueOffset;
  bool convertedIsEmpty = false;
  switch (decoded.converted) {
    case DecodedEntry::Converted::Value:
      break;
    case DecodedEntry::Converted::Empty:
      convertedOffset = 0;
      // The flag makes entry() use length 0, while valueLength still describes the value itself.
      convertedIsEmpty = true;
      break;
    case DecodedEntry::Converted::UpperValue:
      if (hasLowerAscii(decoded.value)) {
        convertedOffset = appendUpperCased(buffer, text, decoded.value);
      }
      break;
  }

  // Filled where it lies: an entry built beside and copied in would be read
  // in wide loads right after the narrow stores of its fields, which stalls
  // on every entry.
  StoredEntry& stored = section.entries_.emplace_back();
  stored.text = text;
  stored.lineDistance = far ? StoredEntry::kFarLine : static_cast<std::uint32_t>(distance);
  stored.convertedNumber = decoded.convertedNumber;
  // A line of 8 bytes whose tag text is upper-cased gives 0x4008; the length limit keeps the flag
  // bits clear.
  stored.rawLengthAndFlags = static_cast<std::uint16_t>(
      narrow(line.size()) | (decoded.tagTextIsUpper ? StoredEntry::kTagTextIsUpper : 0U) |
      (convertedIsEmpty ? StoredEntry::kConvertedIsEmpty : 0U));
  stored.keyOffset = keyOffset;
  stored.keyLength = narrow(decoded.key.size());
  stored.valueOffset = valueOffset;
  stored.valueLength = narrow(decoded.value.size());
  stored.upperKeyOffset = upperKeyOffset;
  stored.convertedOffset = convertedOffset;
  stored.tagId = static_cast<std::int16_t>(decoded.tagId);
}

// The index is not checked; it must be below entryCount().
KeyValue DataSection::entry(std::size_t index) const {
  const StoredEntry& stored = entries_[index];
  // The offsets were taken inside text_ when the entry was appended.
  const char* text = text_.data() + stored.text;
  const auto part = [text](std::uint16_t offset, std::uint16_t length) {
    return std::string_view(text + offset, length);
  };
  KeyValue entry;
  entry.filePath = filePath();
  entry.lineNumber = stored.lineDistance != StoredEntry::kFarLine
                         ? lineNumber_ + std::int64_t{stored.lineDistance}
                         : farLineBefore(text);
  entry.rawLine =
      part(0, static_cast<std::uint16_t>(stored.rawLengthAndFlags & StoredEntry::kRawLengthMask));
  entry.key = part(stored.keyOffset, stored.keyLength);
  entry.upperKey = part(stored.upperKeyOffset, stored.keyLength);
  entry.value = part(stored.valueOffset, stored.valueLength);
  entry.tagId = stored.tagId;
  entry.tagText =
      (stored.rawLengthAndFlags & StoredEntry::kTagTextIsUpper) != 0 ? entry.upperKey : entry.key;
  entry.convertedText = part(
      stored.convertedOffset,
      (stored.rawLengthAndFlags & StoredEntry::kConvertedIsEmpty) != 0 ? 0 : stored.valueLength);
  entry.convertedNumber = stored.convertedNumber;
  return entry;
}

// Offsets stay valid even if the buffers move, but pointers into them do not.
void SectionAccess::shrinkToFit(DataSection& section) {
  section.text_.shrink_to_fit();
  section.entries_.shrink_to_fit();
}

void SectionAccess::reopen(DataSection& section, std::string_view header, std::int64_t lineNumber) {
  section.header_.assign(header);
  section.lineNumber_ = lineNumber;
  section.text_.clear();
  section.entries_.clear();
}

}  // namespace dfn

#include "lsp/positions.h"

#include <algorithm>
#include <cstring>

namespace dfn::lsp {
namespace {

// The UTF-16 units of the character that starts with `lead`, 0 for a
// continuation byte.
std::int64_t utf16UnitsOfLead(unsigned char lead) {
  // Lead bytes from 0xF0 start characters that take a surrogate pair in UTF-16, hence 2 units. The
  // bytes C3 A9 of one accented letter give 1 + 0 = 1.
  if (lead < 0x80U || lead >= 0xF8U) {
    return 1;
  }
  if (lead < 0xC0U) {
    return 0;
  }
  return lead >= 0xF0U ? 2 : 1;
}

// Appends the start of the line after each line end among bytes
// [from, to) of `text`, in order; a CR at `to` - 1 is a line end unless an LF
// follows it, inside the range or not. Returns the count of lone CRs found.
std::size_t appendLineStarts(std::string_view text, std::size_t from, std::size_t to,
                             std::vector<std::size_t>& starts) {
  const char* data = text.data();
  std::size_t loneCarriageReturns = 0;
  while (from < to) {
    const void* feed = std::memchr(data + from, '\n', to - from);
    const std::size_t stop =
        feed == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(feed) - data);
    // Lone CRs between here and the LF end lines of their own.
    for (const void* carriage = std::memchr(data + from, '\r', stop - from); carriage != nullptr;) {
      const auto cr = static_cast<std::size_t>(static_cast<const char*>(carriage) - data);
      if (cr + 1 < text.size() && data[cr + 1] == '\n') {
        break;  // the CR of a CR LF, the last byte before `stop`
      }
      ++loneCarriageReturns;
      starts.push_back(cr + 1);
      carriage = std::memchr(data + cr + 1, '\r', stop - cr - 1);
    }
    if (feed == nullptr) {
      break;
    }
    starts.push_back(stop + 1);
    from = stop + 1;
  }
  return loneCarriageReturns;
}

// The start of the first line, in a vector sized for the LF lines of `text`,
// so that an index holds no room to grow by half again (lone CRs, rare, may
// still move it once).
std::vector<std::size_t> firstLineStart(std::string_view text) {
  std::vector<std::size_t> starts;
  starts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  starts.push_back(0);
  return starts;
}

}  // namespace

std::int64_t unitsOf(std::string_view text, PositionEncoding encoding) {
  if (encoding == PositionEncoding::Utf8) {
    return static_cast<std::int64_t>(text.size());
  }
  std::int64_t units = 0;
  for (const char c : text) {
    units += utf16UnitsOfLead(static_cast<unsigned char>(c));
  }
  return units;
}

std::size_t bytesOfUnits(std::string_view line, std::int64_t units, PositionEncoding encoding) {
  if (units <= 0) {
    return 0;
  }
  if (encoding == PositionEncoding::Utf8) {
    return std::min(line.size(), static_cast<std::size_t>(units));
  }
  std::int64_t counted = 0;
  std::size_t at = 0;
  while (at < line.size() && counted < units) {
    counted += utf16UnitsOfLead(static_cast<unsigned char>(line[at]));
    ++at;
    // Continuation bytes are taken along, so the result does not split a character: asking for 1
    // unit of a four-byte character counts 2 and returns 4.
    while (at < line.size() && utf16UnitsOfLead(static_cast<unsigned char>(line[at])) == 0) {
      ++at;
    }
  }
  return at;
}

LineIndex::LineIndex(std::string_view text)
    : text_(text),
      starts_(firstLineStart(text)),
      loneCarriageReturns_(appendLineStarts(text, 0, text.size(), starts_)) {}

void LineIndex::replace(std::string& text, std::size_t start, std::size_t removed,
                        std::string_view replacement) {
  // A line start p depends on bytes p - 1 and p, so the starts in
  // [start, start + removed] go (they hang on removed bytes, or on the bytes
  // that meet at the edit) and those in [start, start + inserted] are found
  // again. The first line's start stays whatever the edit.
  const auto first = std::lower_bound(starts_.begin() + 1, starts_.end(), start);
  const auto last = std::upper_bound(first, starts_.end(), start + removed);
  for (auto at = first; at != last; ++at) {
    if (text[*at - 1] == '\r') {
      --loneCarriageReturns_;
    }
  }
  const auto from = static_cast<std::size_t>(first - starts_.begin());
  const auto kept = static_cast<std::size_t>(starts_.end() - last);
  text.replace(start, removed, replacement);
  text_ = text;

  std::vector<std::size_t> found;
  const std::size_t scanFrom = start == 0 ? 0 : start - 1;
  loneCarriageReturns_ += appendLineStarts(text_, scanFrom, start + replacement.size(), found);
  // Unsigned wrap-around makes the shift right when the text shrinks too.
  const std::size_t shift = replacement.size() - removed;
  for (auto at = last; at != starts_.end(); ++at) {
    *at += shift;
  }
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(from),
                starts_.end() - static_cast<std::ptrdiff_t>(kept));
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(from), found.begin(), found.end());
}

std::string_view LineIndex::line(std::size_t line) const {
  const std::size_t start = starts_[line];
  std::size_t stop = line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
  // The last line has no line end to strip. For the others, `stop` is the next line's start, so
  // one byte goes, and a second for CR LF.
  if (stop > start && line + 1 < starts_.size()) {
    --stop;  // the LF or the lone CR
    if (stop > start && text_[stop] == '\n' && text_[stop - 1] == '\r') {
      --stop;
    }
  }
  return text_.substr(start, stop - start);
}

std::size_t LineIndex::lineOf(std::size_t offset) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

Position LineIndex::positionOf(std::size_t offset, PositionEncoding encoding) const {
  offset = std::min(offset, text_.size());
  const std::size_t number = lineOf(offset);
  const std::string_view text = line(number);
  // An offset inside the line end, such as the LF of a CR LF, is moved back to the end of the
  // line's text.
  const std::size_t within = std::min(offset - starts_[number], text.size());
  return {static_cast<std::int64_t>(number), unitsOf(text.substr(0, within), encoding)};
}

std::size_t LineIndex::offsetOf(const Position& position, PositionEncoding encoding) const {
  if (position.line < 0) {
    return 0;
  }
  if (static_cast<std::uint64_t>(position.line) >= starts_.size()) {
    return text_.size();
  }
  const auto number = static_cast<std::size_t>(position.line);
  return starts_[number] + bytesOfUnits(line(number), position.character, encoding);
}

std::size_t offsetOfFeedLine(std::string_view text, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t number = 0; number < line; ++number) {
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) {
      return text.size();
    }
    at = feed + 1;
  }
  return at;
}

}  // namespace dfn::lsp

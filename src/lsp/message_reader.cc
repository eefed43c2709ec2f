/*
 * Turns a stream of bytes into whole messages with a state machine over one buffer. next() first
 * lets step() use what is buffered and calls fill() only when that is not enough, so several
 * messages that arrive in one read come out on separate calls. A usable header block leads to
 * Body, or to SkipBody when its length is over the limit, and both return to Header when done.
 * Consumed bytes are erased from the front, so what is left after a body begins the next message.
 */
#include "lsp/message_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace dfn::lsp {
namespace {

constexpr std::size_t kReadChunk = 65536;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  // `lower` must already be in lower case, as only `text` is folded. The sizes are compared first
  // because std::equal reads as many characters of `lower` as `text` has.
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(),
                    [](char a, char b) { return lowerAscii(a) == b; });
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// The decimal number `text`, or nothing when it is not one or overflows.
std::optional<std::uint64_t> decimal(std::string_view text) {
  // Eighteen digits cannot overflow: 999999999999999999 is below 2^64. Leading zeros count towards
  // the 18.
  if (text.empty() || text.size() > 18) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

// FdInput::read is the system's: fd_input_posix.cc, fd_input_windows.cc.

std::ptrdiff_t MemoryInput::read(std::span<char> buffer, bool /*wait*/) {
  const std::size_t count = std::min({buffer.size(), bytes_.size(), chunk_});
  std::memcpy(buffer.data(), bytes_.data(), count);
  bytes_.remove_prefix(count);
  return static_cast<std::ptrdiff_t>(count);
}

MessageReader::MessageReader(ByteInput& input, std::uint64_t bodyLimit)
    : input_(input), bodyLimit_(bodyLimit) {}

MessageReader::Event MessageReader::next(bool wait) {
  for (;;) {
    Event event;
    if (step(event)) {
      return event;
    }
    bool ended = false;
    if (state_ != State::Ended && fill(wait, ended)) {
      continue;
    }
    if (state_ != State::Ended && !ended) {
      event.kind = Event::Kind::NothingYet;
      return event;
    }
    // Only an end in Header with nothing buffered falls between messages; blank lines there are
    // already erased. A later call finds Ended and reports End again, without a reason.
    const bool inside = state_ != State::Ended && (state_ != State::Header || !buffer_.empty());
    state_ = State::Ended;
    buffer_.clear();
    event.kind = Event::Kind::End;
    if (inside) {
      event.reason = "the input ended inside a message";
    }
    return event;
  }
}

bool MessageReader::step(Event& event) {
  switch (state_) {
    case State::Header:
      return stepHeader(event);
    case State::SkipHeader:
      if (!stepSkipHeader()) {
        return false;
      }
      event.kind = Event::Kind::Skipped;
      event.reason = "a header block longer than " + std::to_string(kMaxHeaderBlock) + " bytes";
      return true;
    case State::Body:
      if (buffer_.size() < bodyLength_) {
        return false;
      }
      event.kind = Event::Kind::Message;
      // Moving saves a copy when nothing follows the body, and clear() gives the moved-from string
      // a known state. Otherwise the bytes past bodyLength_ belong to the next message and must
      // stay.
      if (buffer_.size() == bodyLength_) {
        event.body = std::move(buffer_);
        buffer_.clear();
      } else {
        event.body.assign(buffer_, 0, bodyLength_);
        buffer_.erase(0, bodyLength_);
      }
      state_ = State::Header;
      return true;
    case State::SkipBody: {
      // With 100 bytes to skip and 30 buffered, 30 are dropped here and 70 remain for later reads.
      const auto dropped =
          static_cast<std::size_t>(std::min<std::uint64_t>(toSkip_, buffer_.size()));
      buffer_.erase(0, dropped);
      toSkip_ -= dropped;
      if (toSkip_ > 0) {
        return false;
      }
      event.kind = Event::Kind::Skipped;
      event.reason = std::move(skipReason_);
      state_ = State::Header;
      return true;
    }
    case State::Ended:
      return false;
  }
  return false;
}

bool MessageReader::stepHeader(Event& event) {
  for (;;) {
    // scanned_ is the start of the current line, so a line cut off at the end of the buffer is
    // searched again from there after the next read.
    const std::size_t end = buffer_.find('\n', scanned_);
    if (end == std::string::npos) {
      if (buffer_.size() > kMaxHeaderBlock) {
        return skipHeaderFrom(scanned_, event);
      }
      return false;
    }
    const char* start = buffer_.data();
    std::string_view line(start + scanned_, end - scanned_);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (!line.empty()) {
      scanned_ = end + 1;
      if (scanned_ > kMaxHeaderBlock) {
        return skipHeaderFrom(scanned_, event);
      }
      continue;
    }
    if (scanned_ == 0) {  // an empty line between messages
      buffer_.erase(0, end + 1);
      continue;
    }
    const std::size_t blockEnd = scanned_;
    // The view points into buffer_, so the block must be parsed before the erase.
    takeHeaderBlock(std::string_view(start, blockEnd), event);
    buffer_.erase(0, end + 1);
    scanned_ = 0;
    if (event.kind == Event::Kind::Skipped) {
      return true;
    }
    if (state_ == State::Body) {
      buffer_.reserve(static_cast<std::size_t>(bodyLength_));
    }
    return step(event);
  }
}

bool MessageReader::skipHeaderFrom(std::size_t lineStart, Event& event) {
  buffer_.erase(0, lineStart);
  // When lineStart is above 0, the erased part ended in LF, so an empty line right after it ends
  // the block.
  lastWasLineEnd_ = lineStart > 0;
  scanned_ = 0;
  state_ = State::SkipHeader;
  return step(event);
}

bool MessageReader::stepSkipHeader() {
  for (std::size_t i = 0; i < buffer_.size(); ++i) {
    const char c = buffer_[i];
    // A CR leaves the flag alone, so LF CR LF ends the block just as LF LF does. The flag outlives
    // the call, so the pair may be split between two reads.
    if (c == '\n') {
      if (lastWasLineEnd_) {
        buffer_.erase(0, i + 1);
        state_ = State::Header;
        return true;
      }
      lastWasLineEnd_ = true;
    } else if (c != '\r') {
      lastWasLineEnd_ = false;
    }
  }
  buffer_.clear();
  return false;
}

void MessageReader::takeHeaderBlock(std::string_view block, Event& event) {
  std::optional<std::uint64_t> length;
  bool usable = true;
  while (!block.empty()) {
    const std::size_t feed = block.find('\n');
    std::string_view line = block.substr(0, feed);
    block.remove_prefix(feed == std::string_view::npos ? block.size() : feed + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !equalsIgnoringCase(trimBlanks(line.substr(0, colon)), "content-length")) {
      continue;
    }
    const std::optional<std::uint64_t> value = decimal(trimBlanks(line.substr(colon + 1)));
    // One bad value spoils the block even if a valid one follows. Values are compared as numbers,
    // so 5 and 05 agree.
    if (!value || (length && *length != *value)) {
      usable = false;
    }
    length = value;
  }
  if (!usable || !length) {
    event.kind = Event::Kind::Skipped;
    event.reason = length || !usable ? "a header block with a bad Content-Length"
                                     : "a header block without Content-Length";
    return;
  }
  if (*length > bodyLimit_) {
    state_ = State::SkipBody;
    toSkip_ = *length;
    skipReason_ = "a message of " + std::to_string(*length) + " bytes, over the limit of " +
                  std::to_string(bodyLimit_) + " bytes";
    return;
  }
  state_ = State::Body;
  bodyLength_ = *length;
}

bool MessageReader::fill(bool wait, bool& ended) {
  std::size_t chunk = kReadChunk;
  if (state_ == State::Body) {
    // Asks for the rest of a long body at once: with 200000 bytes expected and 1000 buffered,
    // chunk is 199000. The subtraction cannot wrap, as step() asks for more in Body only while the
    // buffer is shorter than bodyLength_.
    chunk = std::max<std::size_t>(chunk, static_cast<std::size_t>(bodyLength_) - buffer_.size());
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + chunk);
  const std::ptrdiff_t count = input_.read(std::span<char>(buffer_.data() + old, chunk), wait);
  // Cuts off the unfilled tail; -1 adds no bytes and, unlike 0, does not set `ended`.
  buffer_.resize(old + static_cast<std::size_t>(std::max<std::ptrdiff_t>(count, 0)));
  ended = count == 0;
  return count > 0;
}

}  // namespace dfn::lsp

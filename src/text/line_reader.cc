#include "text/line_reader.h"

#include <algorithm>
#include <cstring>

namespace dfn {
namespace {

constexpr std::size_t kBlockSize = std::size_t{256} * 1024;
// A partial line carried over to the next block is at most a full line, a CR
// and one more byte: anything longer is already known to be too long.
constexpr std::size_t kCarryLimit = LineReader::kMaxLineLength + 2;
constexpr std::size_t kBufferSize = kBlockSize + kCarryLimit;
constexpr char kEndOfInput = 0x1A;

}  // namespace

LineReader::LineReader(ByteSource& source) : source_(source), buffer_(new char[kBufferSize]) {}

LineReader::Status LineReader::nextAfterFilling(std::string_view& line) {
  for (;;) {
    if (done_) {
      return Status::End;
    }
    const std::size_t pending = end_ - begin_;
    const char* start = buffer_.get() + begin_;
    if (const void* feed = std::memchr(start, '\n', pending)) {
      return lineBefore(static_cast<const char*>(feed), line);
    }
    if (pending >= kCarryLimit || inputEnded_) {
      if (pending == 0) {
        done_ = true;
        return Status::End;
      }
      unterminated_ = inputEnded_;
      return finishLine(pending, pending, line);
    }
    if (!fill()) {
      done_ = true;
      return Status::ReadError;
    }
  }
}

bool LineReader::skipOverlongRest() {
  done_ = false;
  if (!lineCut_) {
    return true;
  }
  lineCut_ = false;
  for (;;) {
    const char* start = buffer_.get() + begin_;
    if (const void* feed = std::memchr(start, '\n', end_ - begin_)) {
      begin_ = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.get()) + 1;
      unterminated_ = false;
      return true;
    }
    begin_ = end_;
    if (inputEnded_) {
      unterminated_ = true;
      return true;
    }
    if (!fill()) {
      done_ = true;
      return false;
    }
  }
}

namespace {

bool holdsTextByte(const char* begin, const char* end) {
  return std::any_of(begin, end, [](char c) { return c != '\n' && c != '\r'; });
}

}  // namespace

bool LineReader::textFollowsEndOfFileByte() {
  if (holdsTextByte(buffer_.get() + tailBegin_, buffer_.get() + tailEnd_)) {
    return true;
  }
  // The lines are all given: the whole buffer may take the rest.
  for (;;) {
    const std::ptrdiff_t count = source_.read({buffer_.get(), kBufferSize});
    if (count <= 0) {
      return false;
    }
    if (holdsTextByte(buffer_.get(), buffer_.get() + count)) {
      return true;
    }
  }
}

std::size_t LineReader::nulFrom(std::size_t from) const {
  const char* start = buffer_.get() + from;
  const auto* nul = static_cast<const char*>(std::memchr(start, '\0', end_ - from));
  return nul != nullptr ? static_cast<std::size_t>(nul - buffer_.get()) : end_;
}

bool LineReader::fill() {
  const std::size_t pending = end_ - begin_;
  std::memmove(buffer_.get(), buffer_.get() + begin_, pending);
  begin_ = 0;
  end_ = pending;
  const std::ptrdiff_t count = source_.read({buffer_.get() + end_, kBufferSize - end_});
  if (count < 0) {
    return false;
  }
  char* fresh = buffer_.get() + end_;
  const auto* stop =
      static_cast<const char*>(std::memchr(fresh, kEndOfInput, static_cast<std::size_t>(count)));
  if (count == 0 || stop != nullptr) {
    inputEnded_ = true;
  }
  if (stop != nullptr) {
    endOfFileByte_ = true;
    tailBegin_ = static_cast<std::size_t>(stop - buffer_.get()) + 1;
    tailEnd_ = end_ + static_cast<std::size_t>(count);
  }
  end_ +=
      stop != nullptr ? static_cast<std::size_t>(stop - fresh) : static_cast<std::size_t>(count);
  nul_ = nulFrom(0);  // the bytes have moved
  return true;
}

}  // namespace dfn

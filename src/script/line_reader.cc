#include "script/line_reader.h"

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

LineReader::Status LineReader::next(std::string_view& line) {
  if (done_) {
    return Status::End;
  }
  for (;;) {
    const char* start = buffer_.get() + begin_;
    const std::size_t pending = end_ - begin_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', pending));
    if (feed != nullptr) {
      auto length = static_cast<std::size_t>(feed - start);
      if (length > 0 && start[length - 1] == '\r') {
        --length;
      }
      return finishLine(length, static_cast<std::size_t>(feed - start) + 1, line);
    }
    if (pending >= kCarryLimit || inputEnded_) {
      if (pending == 0) {
        done_ = true;
        return Status::End;
      }
      return finishLine(pending, pending, line);
    }
    if (!fill()) {
      done_ = true;
      return Status::ReadError;
    }
  }
}

LineReader::Status LineReader::finishLine(std::size_t length, std::size_t consumed,
                                          std::string_view& line) {
  const std::size_t lineStart = begin_;
  begin_ += consumed;
  Status status = Status::Line;
  if (length > kMaxLineLength) {
    length = kMaxLineLength;
    status = Status::TooLong;
    done_ = true;
  }
  // The buffer is searched for NUL bytes once per block, and again only past
  // a line that held one.
  if (nul_ < lineStart) {
    nul_ = nulFrom(lineStart);
  }
  line = std::string_view(buffer_.get() + lineStart, std::min(length, nul_ - lineStart));
  return status;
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
  end_ +=
      stop != nullptr ? static_cast<std::size_t>(stop - fresh) : static_cast<std::size_t>(count);
  nul_ = nulFrom(0);  // the bytes have moved
  return true;
}

}  // namespace dfn

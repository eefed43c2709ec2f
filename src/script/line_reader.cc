#include "script/line_reader.h"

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
  const char* start = buffer_.get() + begin_;
  begin_ += consumed;
  Status status = Status::Line;
  if (length > kMaxLineLength) {
    length = kMaxLineLength;
    status = Status::TooLong;
    done_ = true;
  }
  const auto* nul = static_cast<const char*>(std::memchr(start, '\0', length));
  line = std::string_view(start, nul != nullptr ? static_cast<std::size_t>(nul - start) : length);
  return status;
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
  if (count == 0) {
    inputEnded_ = true;
    return true;
  }
  char* fresh = buffer_.get() + end_;
  const auto* stop =
      static_cast<const char*>(std::memchr(fresh, kEndOfInput, static_cast<std::size_t>(count)));
  if (stop != nullptr) {
    end_ += static_cast<std::size_t>(stop - fresh);
    inputEnded_ = true;
  } else {
    end_ += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace dfn

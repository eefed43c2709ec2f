// Reads lines from a byte source the way a text-mode stream does.
//
// A CR directly before a LF is dropped, any other CR stays; a 0x1A byte ends
// the input as if the file ended there. A line is the characters before its
// LF (the last line needs none), at most kMaxLineLength of them; its text is
// cut at its first NUL byte. The reader holds one fixed buffer whatever the
// input's size, reads it in large blocks and never seeks. Nothing raises but
// std::bad_alloc (when the buffer is made).
#ifndef DFN_TEXT_LINE_READER_H
#define DFN_TEXT_LINE_READER_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "text/byte_source.h"

namespace dfn {

class LineReader {
 public:
  static constexpr std::size_t kMaxLineLength = 2047;

  enum class Status {
    Line,       // `line` holds the next line
    TooLong,    // the line has more than kMaxLineLength characters; `line`
                // holds its first kMaxLineLength, and reading has ended
                // (skipOverlongRest goes on past it)
    End,        // no line is left
    ReadError,  // the source failed; reading has ended
  };

  explicit LineReader(ByteSource& source);

  // `line` views the reader's buffer until the next call. Defined here: a
  // line that lies whole in the buffer, which is nearly every line, takes
  // one search and no call.
  Status next(std::string_view& line) {
    const char* start = buffer_.get() + begin_;
    const void* feed = done_ ? nullptr : std::memchr(start, '\n', end_ - begin_);
    if (feed != nullptr) {
      return lineBefore(static_cast<const char*>(feed), line);
    }
    return nextAfterFilling(line);
  }

  // After Status::TooLong: drops the rest of the over-long line, up to and
  // including its LF, so that the next call gives the line after it. False
  // when the source failed on the way; reading has then ended.
  bool skipOverlongRest();

  // Whether `line`, the line the last call gave, was cut at a NUL byte (it
  // held one, also as its last byte). Valid until the next call.
  bool cutAtNul(std::string_view line) const {
    const char* after = line.data() + line.size();
    return after < buffer_.get() + end_ && *after == '\0';
  }
  // After Status::End: whether a 0x1A byte ended the input.
  bool endedByEndOfFileByte() const { return endOfFileByte_; }
  // After Status::End: whether the last line given had no LF, so that the
  // input ended on it rather than on the line after it.
  bool lastLineUnterminated() const { return unterminated_; }
  // After Status::End, when endedByEndOfFileByte(): whether any byte but LF
  // and CR follows the 0x1A byte in the source. Reads the source to its end
  // (or to such a byte); a read error there counts as nothing following.
  bool textFollowsEndOfFileByte();

 private:
  // The line that ends at `feed`, a LF in the unread bytes.
  Status lineBefore(const char* feed, std::string_view& line) {
    const char* start = buffer_.get() + begin_;
    auto length = static_cast<std::size_t>(feed - start);
    if (length > 0 && start[length - 1] == '\r') {
      --length;
    }
    return finishLine(length, static_cast<std::size_t>(feed - start) + 1, line);
  }
  Status finishLine(std::size_t length, std::size_t consumed, std::string_view& line) {
    const std::size_t lineStart = begin_;
    begin_ += consumed;
    Status status = Status::Line;
    if (length > kMaxLineLength) {
      // Without a LF in what was consumed, the line goes on in the source.
      lineCut_ = consumed == length;
      length = kMaxLineLength;
      status = Status::TooLong;
      done_ = true;
    }
    // The buffer is searched for NUL bytes once per block, and again only
    // past a line that held one.
    if (nul_ < lineStart) {
      nul_ = nulFrom(lineStart);
    }
    line = std::string_view(buffer_.get() + lineStart, std::min(length, nul_ - lineStart));
    return status;
  }
  // next() when the unread bytes hold no LF: ends, gives the last line, or
  // reads on.
  Status nextAfterFilling(std::string_view& line);
  bool fill();  // false on a read error
  // Where the first NUL byte at or after `from` lies, or end_ if none does.
  std::size_t nulFrom(std::size_t from) const;

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // start of the unread bytes
  std::size_t end_ = 0;    // end of the valid bytes
  std::size_t nul_ = 0;    // the first NUL byte at or after some line start, or end_
  bool inputEnded_ = false;
  bool done_ = false;
  bool lineCut_ = false;  // the last over-long line's LF is still unread
  bool unterminated_ = false;
  bool endOfFileByte_ = false;
  // The bytes read after the 0x1A byte, kept in the buffer past end_.
  std::size_t tailBegin_ = 0;
  std::size_t tailEnd_ = 0;
};

}  // namespace dfn

#endif  // DFN_TEXT_LINE_READER_H

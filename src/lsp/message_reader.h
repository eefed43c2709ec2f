// Reads JSON-RPC messages framed by Content-Length headers from a byte input.
//
// A message is a header block (lines ended by CR LF, or LF alone, up to an
// empty line) and a body of exactly Content-Length bytes. The reader never
// holds more than one header block of at most kMaxHeaderBlock bytes and one
// body of at most the size limit: a header block without a usable
// Content-Length (missing, not a decimal number, given twice with different
// values, or a block too long) is skipped up to its empty line, and a body
// over the limit is read past and dropped without being stored. Each such
// skip is reported as a Skipped event with its reason. Nothing raises but
// std::bad_alloc.
#ifndef DFN_LSP_MESSAGE_READER_H
#define DFN_LSP_MESSAGE_READER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dfn::lsp {

// Where the messages come from: a file descriptor, or bytes in memory.
class ByteInput {
 public:
  ByteInput() = default;
  virtual ~ByteInput() = default;
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;
  ByteInput(ByteInput&&) = delete;
  ByteInput& operator=(ByteInput&&) = delete;

  // Fills the front of `buffer`: returns the count of bytes read, 0 at the
  // end of input (a failed read counts as the end), and -1 when `wait` is
  // false and no byte is ready yet.
  virtual std::ptrdiff_t read(std::span<char> buffer, bool wait) = 0;
  // Waits at most `milliseconds` for a byte (or the end) to be ready; false
  // when none came. An input that cannot tell says true.
  virtual bool waitReady(int milliseconds) {
    (void)milliseconds;
    return true;
  }
};

// Reads a file descriptor that the caller keeps open.
class FdInput final : public ByteInput {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  std::ptrdiff_t read(std::span<char> buffer, bool wait) override;
  bool waitReady(int milliseconds) override;

 private:
  int fd_;
};

// Reads bytes held in memory, at most `chunk` at a time, as if all of them
// were ready at once.
class MemoryInput final : public ByteInput {
 public:
  explicit MemoryInput(std::string_view bytes, std::size_t chunk = 4096)
      : bytes_(bytes), chunk_(chunk == 0 ? 1 : chunk) {}
  std::ptrdiff_t read(std::span<char> buffer, bool wait) override;

 private:
  std::string_view bytes_;
  std::size_t chunk_;
};

class MessageReader {
 public:
  // The largest header block kept; a longer one is skipped.
  static constexpr std::size_t kMaxHeaderBlock = 8192;
  // The default limit of a message body: 64 MiB.
  static constexpr std::uint64_t kDefaultBodyLimit = std::uint64_t{64} << 20U;

  struct Event {
    enum class Kind : std::uint8_t {
      Message,     // `body` holds a message body
      Skipped,     // a header block or a body was dropped; `reason` says why
      NothingYet,  // (only when not waiting) no whole message is ready
      End,         // the input has ended; `reason` is set when it ended
                   // inside a message
    };
    Kind kind = Kind::End;
    std::string body;
    std::string reason;
  };

  explicit MessageReader(ByteInput& input, std::uint64_t bodyLimit = kDefaultBodyLimit);

  // The next event. With `wait` the call blocks until a message, a skip or
  // the end; without it, it returns NothingYet instead of blocking.
  Event next(bool wait);

 private:
  enum class State : std::uint8_t { Header, SkipHeader, Body, SkipBody, Ended };

  // Takes what the buffered bytes allow; false when more input is needed.
  bool step(Event& event);
  bool stepHeader(Event& event);
  bool stepSkipHeader();
  // Drops the header block being read, whose current line starts at
  // `lineStart`, up to its empty line.
  bool skipHeaderFrom(std::size_t lineStart, Event& event);
  // Reads more input into the buffer; false when there was none.
  bool fill(bool wait, bool& ended);
  // Looks at a whole header block (`block` ends before its empty line).
  void takeHeaderBlock(std::string_view block, Event& event);

  ByteInput& input_;
  std::uint64_t bodyLimit_;
  State state_ = State::Header;
  std::string buffer_;       // unread bytes
  std::size_t scanned_ = 0;  // header bytes already searched for the empty line
  std::uint64_t bodyLength_ = 0;
  std::uint64_t toSkip_ = 0;
  std::string skipReason_;
  bool lastWasLineEnd_ = false;  // while skipping a header block
};

}  // namespace dfn::lsp

#endif  // DFN_LSP_MESSAGE_READER_H

// Writes framed JSON-RPC messages and the server's log lines.
//
// Both may be called from several threads: each message and each log line is
// written whole, under a lock. A message is a "Content-Length: N" header, an
// empty line and the body; a log line goes to its own descriptor with a
// "dfnls: " prefix. A failed write marks the writer broken (the client has
// gone); later writes are dropped. Nothing raises but std::bad_alloc.
#ifndef DFN_LSP_MESSAGE_WRITER_H
#define DFN_LSP_MESSAGE_WRITER_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace dfn::lsp {

// Where the framed bytes go.
class ByteOutput {
 public:
  ByteOutput() = default;
  virtual ~ByteOutput() = default;
  ByteOutput(const ByteOutput&) = delete;
  ByteOutput& operator=(const ByteOutput&) = delete;
  ByteOutput(ByteOutput&&) = delete;
  ByteOutput& operator=(ByteOutput&&) = delete;

  // Writes all of `bytes`; false when that failed.
  virtual bool write(std::string_view bytes) = 0;
};

// Writes to a file descriptor that the caller keeps open.
class FdOutput final : public ByteOutput {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override;

 private:
  int fd_;
};

// Keeps what is written, for tests and the fuzzer.
class StringOutput final : public ByteOutput {
 public:
  bool write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

class MessageWriter {
 public:
  MessageWriter(ByteOutput& messages, ByteOutput& log) : messages_(messages), log_(log) {}

  // Writes `body`, a JSON text, as one framed message.
  void send(std::string_view body);
  // Writes one framed message of `length` bytes whose body `body` hands,
  // piece by piece, to the function it is given; other messages wait until
  // it is written. The pieces must add up to `length`.
  using Pieces = std::function<void(const std::function<void(std::string_view piece)>& put)>;
  void sendPieces(std::size_t length, const Pieces& body);
  // Writes "dfnls: " + `line` and a line end to the log.
  void log(std::string_view line);
  // True once a message could not be written.
  bool broken() const { return broken_; }

 private:
  ByteOutput& messages_;
  ByteOutput& log_;
  std::mutex messageLock_;
  std::mutex logLock_;
  std::atomic<bool> broken_ = false;
};

}  // namespace dfn::lsp

#endif  // DFN_LSP_MESSAGE_WRITER_H

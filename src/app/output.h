// Buffered output to a file descriptor that reports every failed write.
//
// A write that finds a non-blocking descriptor full (as some launchers and
// editors leave standard output) waits until it takes more and goes on; a
// short write goes on with the rest. So does writeErrorLine.
#ifndef DFN_APP_OUTPUT_H
#define DFN_APP_OUTPUT_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace dfn {

// The end of every line the programs write but dfndump's records: CR LF on
// Windows, as its console programs end their lines, LF elsewhere.
#if defined(_WIN32)
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// Writing the output failed: the text is "Can not write output: " and the C
// library's description of the error.
class OutputError : public std::runtime_error {
 public:
  explicit OutputError(int errorNumber);
  // The reader went away (EPIPE): the run ends quietly.
  bool brokenPipe() const { return brokenPipe_; }

 private:
  bool brokenPipe_;
};

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  ~Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  Output(Output&&) = delete;
  Output& operator=(Output&&) = delete;

  // Buffered; written out when the buffer is full. Raises OutputError.
  void write(std::string_view text);
  void put(char c);
  // `text` and a line end, then flush. Raises OutputError.
  void line(std::string_view text);
  // Writes out what is buffered. Raises OutputError.
  void flush();

 private:
  static constexpr std::size_t kCapacity = std::size_t{64} * 1024;
  void flushWhenFull();

  int fd_;
  std::string buffer_;
};

// Writes `text` and a line end to standard error at once, without allocating;
// failures are ignored, there being no place left to report them.
void writeErrorLine(std::string_view text) noexcept;

// Closes `fd`, the output of a program that is ending: 0, or the error
// number of a close that failed (a file system may report a failed write
// only then). The descriptor is closed either way. What was buffered must
// have been written out before.
int closeOutput(int fd) noexcept;

}  // namespace dfn

#endif  // DFN_APP_OUTPUT_H

// Where a line reader takes its bytes from: an open file or a text in memory.
//
// Reading never seeks, so pipes and special files read like regular files.
#ifndef DFN_TEXT_BYTE_SOURCE_H
#define DFN_TEXT_BYTE_SOURCE_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace dfn {

class ByteSource {
 public:
  ByteSource() = default;
  virtual ~ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  ByteSource(ByteSource&&) = delete;
  ByteSource& operator=(ByteSource&&) = delete;
  // Fills the front of `buffer`; returns the count of bytes read, 0 at the end
  // of input and -1 when reading failed.
  virtual std::ptrdiff_t read(std::span<char> buffer) = 0;
};

// A file opened for reading; closed when the source is destroyed. It keeps
// the errno of a failed opening and of the read that failed.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  FileSource(FileSource&&) = delete;
  FileSource& operator=(FileSource&&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // Why the file could not be opened, or 0.
  int openError() const { return openError_; }
  // Why the last read failed, or 0.
  int readError() const { return readError_; }
  std::ptrdiff_t read(std::span<char> buffer) override;

 private:
  int fd_;
  int openError_ = 0;
  int readError_ = 0;
};

// A text in memory; the text must outlive the source.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : rest_(text) {}
  std::ptrdiff_t read(std::span<char> buffer) override;

 private:
  std::string_view rest_;
};

}  // namespace dfn

#endif  // DFN_TEXT_BYTE_SOURCE_H

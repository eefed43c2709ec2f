// Where a line reader takes its bytes from: an open file or a text in memory.
//
// Reading never seeks, so pipes and special files read like regular files.
#ifndef DFN_TEXT_BYTE_SOURCE_H
#define DFN_TEXT_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <optional>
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
// the errno of a failed opening and of the read that failed. Its opening and
// each read ask the shortage seam first (text/shortage_seam.h).
class FileSource final : public ByteSource {
 public:
  // Wait: as open() does, until a pipe has a writer. NoWait: a pipe or a
  // device opens at once, for a path thought to name a regular file whose
  // type regularSize() then confirms before anything is read.
  enum class Opening : std::uint8_t { Wait, NoWait };

  explicit FileSource(const std::string& path, Opening opening = Opening::Wait);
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
  // The size of the open file when it is a regular file (links followed);
  // nothing when it is anything else or its status cannot be read.
  std::optional<std::uint64_t> regularSize() const;
  std::ptrdiff_t read(std::span<char> buffer) override;

 private:
  int fd_ = -1;
  int openError_ = 0;
  int readError_ = 0;
  std::string path_;  // only for the shortage seam, when one is installed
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

// A byte source for tests that hands its text out in chunks of chosen sizes,
// so that the reader's refills fall anywhere in a line.
#ifndef DFN_TESTS_SUPPORT_CHUNKED_SOURCE_H
#define DFN_TESTS_SUPPORT_CHUNKED_SOURCE_H

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "text/byte_source.h"

namespace dfn::testing {

// The chunk sizes are used in turn. At the end of the text the source
// reports the end of input, or fails (-1) when `failAtEnd` is set.
class ChunkedSource final : public ByteSource {
 public:
  ChunkedSource(std::string text, std::vector<std::size_t> chunkSizes, bool failAtEnd = false)
      : text_(std::move(text)), chunkSizes_(std::move(chunkSizes)), failAtEnd_(failAtEnd) {}

  std::ptrdiff_t read(std::span<char> buffer) override {
    ++reads_;
    if (position_ == text_.size()) {
      return failAtEnd_ ? -1 : 0;
    }
    const std::size_t chunk = chunkSizes_[next_++ % chunkSizes_.size()];
    const std::size_t count = std::min({chunk, buffer.size(), text_.size() - position_});
    std::memcpy(buffer.data(), text_.data() + position_, count);
    position_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }

  int reads() const { return reads_; }

 private:
  std::string text_;
  std::vector<std::size_t> chunkSizes_;
  bool failAtEnd_;
  std::size_t position_ = 0;
  std::size_t next_ = 0;
  int reads_ = 0;
};

}  // namespace dfn::testing

#endif  // DFN_TESTS_SUPPORT_CHUNKED_SOURCE_H

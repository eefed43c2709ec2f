// Standard input read whole, as the content of one script file.
#ifndef DFN_APP_STANDARD_INPUT_H
#define DFN_APP_STANDARD_INPUT_H

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

namespace dfn {

// Every byte of standard input up to its end, unchanged (on Windows it is
// in binary mode from the start, so line ends stay for the checker to
// read); nothing when a read fails. Raises only std::bad_alloc.
inline std::optional<std::string> readStandardInput() {
  std::string text;
  constexpr std::size_t kChunk = std::size_t{64} * 1024;
  while (true) {
    const std::size_t size = text.size();
    text.resize(size + kChunk);
    const auto got = ::read(STDIN_FILENO, text.data() + size, static_cast<unsigned>(kChunk));
    if (got < 0 && errno == EINTR) {
      text.resize(size);
      continue;
    }
    if (got <= 0) {
      text.resize(size);
      if (got < 0) {
        return std::nullopt;
      }
      return text;
    }
    text.resize(size + static_cast<std::size_t>(got));
  }
}

}  // namespace dfn

#endif  // DFN_APP_STANDARD_INPUT_H

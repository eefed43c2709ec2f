#include "lsp/message_writer.h"

#include <unistd.h>

#include <cerrno>

namespace dfn::lsp {

bool FdOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

void MessageWriter::send(std::string_view body) {
  std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const std::scoped_lock lock(messageLock_);
  if (broken_) {
    return;
  }
  // Header and body are separate writes, so one lock must span both, or another thread's message
  // could land between them.
  if (!messages_.write(header) || !messages_.write(body)) {
    broken_ = true;
  }
}

void MessageWriter::sendPieces(std::size_t length, const Pieces& body) {
  const std::string header = "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  const std::scoped_lock lock(messageLock_);
  if (broken_) {
    return;
  }
  if (!messages_.write(header)) {
    broken_ = true;
    return;
  }
  body([this](std::string_view piece) {
    if (!broken_ && !messages_.write(piece)) {
      broken_ = true;
    }
  });
}

void MessageWriter::log(std::string_view line) {
  std::string text = "dfnls: ";
  text.append(line);
  text.push_back('\n');
  const std::scoped_lock lock(logLock_);
  log_.write(text);
}

}  // namespace dfn::lsp

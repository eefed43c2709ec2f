// The language server's message reader and dispatcher on arbitrary bytes.
//
// The first byte chooses how many bytes the input hands out at a time; the
// rest is the client's side of a session. The server must end (at exit or
// at the end of the input) with status 0 or 1, and everything it writes
// must be whole frames of valid JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lsp/message_reader.h"
#include "lsp/message_writer.h"
#include "lsp/server.h"

namespace {

void checkFrames(std::string_view output) {
  constexpr std::string_view kPrefix = "Content-Length: ";
  while (!output.empty()) {
    if (output.substr(0, kPrefix.size()) != kPrefix) {
      std::abort();
    }
    const std::size_t end = output.find("\r\n\r\n");
    if (end == std::string_view::npos) {
      std::abort();
    }
    const std::size_t length = std::stoul(std::string(output.substr(kPrefix.size(), end)));
    output.remove_prefix(end + 4);
    if (length > output.size() || !nlohmann::json::accept(output.substr(0, length))) {
      std::abort();
    }
    output.remove_prefix(length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t chunk = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  dfn::lsp::MemoryInput input(bytes, chunk);
  dfn::lsp::StringOutput messages;
  dfn::lsp::StringOutput log;
  dfn::lsp::ServerOptions options;
  options.bodyLimit = 1U << 20U;
  const int status = dfn::lsp::runServer(input, messages, log, options);
  if (status != 0 && status != 1) {
    std::abort();
  }
  checkFrames(messages.text);
  return 0;
}

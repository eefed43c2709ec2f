#include "lsp/lsp_client.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/run_program.h"

namespace dfn::testing {

std::string fileUri(std::string path) {
  if constexpr (kUnderWine) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return "file:///" + path;
  }
  return "file://" + path;
}

// Starting dfnls, writing to it, reading from it and waiting for it are the
// system's: lsp_client_posix.cc, lsp_client_windows.cc.

std::string LspClient::frame(const nlohmann::json& message) {
  // The header counts the bytes of the dumped UTF-8 text, not its characters.
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void LspClient::send(const nlohmann::json& message) { sendRaw(frame(message)); }

void LspClient::notify(const std::string& method, nlohmann::json params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

int LspClient::request(const std::string& method, nlohmann::json params) {
  const int id = nextId_++;
  send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
  return id;
}

std::optional<nlohmann::json> LspClient::receive(std::chrono::milliseconds timeout) {
  // One deadline covers all the reads below, so a message that trickles in cannot stretch the
  // wait. A message already in the buffer is returned before the time is looked at.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t headerEnd = buffer_.find("\r\n\r\n");
    if (headerEnd != std::string::npos) {
      const std::string prefix = "Content-Length: ";
      if (buffer_.compare(0, prefix.size(), prefix) != 0) {
        throw std::runtime_error("dfnls wrote a bad header: " + buffer_.substr(0, headerEnd));
      }
      // The substring reaches past the number, but stoul stops at the carriage return. For
      // "Content-Length: 12" headerEnd is 18, so the whole message needs 18 + 4 + 12 = 34 bytes.
      const std::size_t length = std::stoul(buffer_.substr(prefix.size(), headerEnd));
      if (buffer_.size() >= headerEnd + 4 + length) {
        nlohmann::json message = nlohmann::json::parse(buffer_.substr(headerEnd + 4, length));
        // Bytes of a following message may have come with the same read; they stay for the next
        // call.
        buffer_.erase(0, headerEnd + 4 + length);
        return message;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return std::nullopt;
    }
    if (!readSome(left)) {
      return std::nullopt;
    }
  }
}

nlohmann::json LspClient::responseTo(int id) {
  for (;;) {
    std::optional<nlohmann::json> message = receive();
    if (!message) {
      throw std::runtime_error("no response to request " + std::to_string(id));
    }
    // A request from the server carries an id too, so only a message without a method counts as a
    // response.
    if (!message->contains("method") && message->value("id", nlohmann::json()) == id) {
      return *message;
    }
    skipped_.push_back(std::move(*message));
  }
}

nlohmann::json LspClient::nullResult(int id) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", nullptr}};
}

nlohmann::json LspClient::diagnosticsFor(const std::string& uri) {
  for (auto at = skipped_.begin(); at != skipped_.end(); ++at) {
    if (at->value("method", "") == "textDocument/publishDiagnostics" &&
        (*at)["params"]["uri"] == uri) {
      // The message is moved out first, since erase invalidates `at`.
      nlohmann::json found = std::move(*at);
      skipped_.erase(at);
      return found["params"];
    }
  }
  for (;;) {
    std::optional<nlohmann::json> message = receive();
    if (!message) {
      throw std::runtime_error("no diagnostics for " + uri);
    }
    if (message->value("method", "") == "textDocument/publishDiagnostics" &&
        (*message)["params"]["uri"] == uri) {
      return (*message)["params"];
    }
    skipped_.push_back(std::move(*message));
  }
}

nlohmann::json LspClient::initialize(nlohmann::json capabilities, const nlohmann::json& extra) {
  nlohmann::json params = {
      {"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", std::move(capabilities)}};
  params.update(extra);
  const int id = request("initialize", std::move(params));
  nlohmann::json response = responseTo(id);
  notify("initialized", nlohmann::json::object());
  return response["result"];
}

void LspClient::open(const std::string& uri, const std::string& text, int version) {
  notify("textDocument/didOpen",
         {{"textDocument",
           {{"uri", uri}, {"languageId", "dfn"}, {"version", version}, {"text", text}}}});
}

std::string LspClient::log() const {
  // The file is opened anew on each call and shows what has been written by then; call wait()
  // first to get the complete log.
  std::ifstream file(logPath_);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace dfn::testing

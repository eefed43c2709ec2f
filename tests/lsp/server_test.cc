// The server fed from memory, where every message is ready at once: a
// change queued behind another supersedes its check.
#include "lsp/server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/lsp_client.h"

namespace dfn::lsp {
namespace {

using nlohmann::json;

// Runs the server over a whole session held in memory and checks which diagnostics it publishes.
// The test joins framed requests and notifications into one input string, hands it to runServer
// and collects the reply stream as text. framesOf cuts that text back into JSON messages, taking
// each header to begin with the 16 characters of "Content-Length: " and the body to begin after
// the blank line.
std::vector<json> framesOf(std::string_view output) {
  std::vector<json> messages;
  while (!output.empty()) {
    const std::size_t end = output.find("\r\n\r\n");
    const std::size_t length = std::stoul(std::string(output.substr(16, end - 16)));
    messages.push_back(json::parse(output.substr(end + 4, length)));
    output.remove_prefix(end + 4 + length);
  }
  return messages;
}

TEST(Server, PublishesOnlyTheNewestTextOfChangesQueuedTogether) {
  using dfn::testing::LspClient;
  const auto change = [](int version, const std::string& text) {
    return LspClient::frame({{"jsonrpc", "2.0"},
                             {"method", "textDocument/didChange"},
                             {"params",
                              {{"textDocument", {{"uri", "untitled:q"}, {"version", version}}},
                               {"contentChanges", {{{"text", text}}}}}}});
  };
  const std::string session =
      LspClient::frame({{"jsonrpc", "2.0"},
                        {"id", 1},
                        {"method", "initialize"},
                        {"params", {{"capabilities", json::object()}}}}) +
      LspClient::frame(
          {{"jsonrpc", "2.0"},
           {"method", "textDocument/didOpen"},
           {"params",
            {{"textDocument", {{"uri", "untitled:q"}, {"version", 1}, {"text", "{\n"}}}}}}) +
      change(2, "}\n") + change(3, "[A]\n{\n}\n") +
      LspClient::frame({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) +
      LspClient::frame({{"jsonrpc", "2.0"}, {"method", "exit"}});
  MemoryInput input(session);
  StringOutput messages;
  StringOutput log;
  EXPECT_EQ(runServer(input, messages, log), 0);
  std::vector<json> published;
  for (const json& message : framesOf(messages.text)) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") {
      published.push_back(message["params"]);
    }
  }
  EXPECT_EQ(
      published,
      (std::vector<json>{{{"uri", "untitled:q"}, {"version", 3}, {"diagnostics", json::array()}}}));
  EXPECT_EQ(log.text, "");
}

}  // namespace
}  // namespace dfn::lsp

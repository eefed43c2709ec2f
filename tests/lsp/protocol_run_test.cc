// dfnls under malformed input, through its lifecycle and with cancellation.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lsp/lsp_client.h"
#include "support/run_program.h"
#include "support/sanitizers.h"

namespace dfn::testing {
namespace {

using nlohmann::json;

// Builds the same shape as codeAndId(), so one comparison covers both values and a failure prints
// both. The error's message text is left out and may change freely.
json errorOf(int code, const json& id) { return {{"code", code}, {"id", id}}; }

// The error's code and the id of an error response; a response without an
// error, or with a result beside it, has "no error" as its code.
json codeAndId(const json& response) {
  const json code = response.contains("result")
                        ? json("no error")
                        : response.value(json::json_pointer("/error/code"), json("no error"));
  return {{"code", code}, {"id", response.value("id", json())}};
}

TEST(Lifecycle, ShutdownThenExitEndsWithZero) {
  LspClient client;
  client.initialize();
  const int shutdown = client.request("shutdown", nullptr);
  EXPECT_EQ(client.responseTo(shutdown), LspClient::nullResult(shutdown));
  // After shutdown requests are refused.
  const int late = client.request("textDocument/hover", json::object());
  EXPECT_EQ(codeAndId(client.responseTo(late)), errorOf(-32600, late));
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait(), 0);
}

TEST(Lifecycle, ExitWithoutShutdownEndsWithOne) {
  LspClient client;
  client.initialize();
  client.notify("exit", nullptr);
  // Waiting comes before reading the log, so that all the server wrote is in the file.
  EXPECT_EQ(client.wait(), 1);
  EXPECT_EQ(client.log(), "dfnls: exit without shutdown\n");
}

TEST(Lifecycle, EndOfInputEndsWithOneAndOneLogLine) {
  LspClient client;
  client.initialize();
  // The server sees end of file on its input, with neither shutdown nor exit received.
  client.closeInput();
  EXPECT_EQ(client.wait(), 1);
  EXPECT_EQ(client.log(), "dfnls: the input ended before exit\n");
}

TEST(Lifecycle, RequestsBeforeInitializeAreRefused) {
  LspClient client;
  // The code -32002 is the protocol's "server not initialized". The refused shutdown has no
  // effect, since initialize still succeeds after it.
  const int early = client.request("shutdown", nullptr);
  EXPECT_EQ(codeAndId(client.responseTo(early)), errorOf(-32002, early));
  client.initialize();
  // This goes through request() because the client's initialize() returns only the result and
  // would hide the error.
  const int again = client.request("initialize", {{"capabilities", json::object()}});
  EXPECT_EQ(codeAndId(client.responseTo(again)), errorOf(-32600, again));
}

TEST(Lifecycle, UnknownArgumentsAreAUsageFault) {
  LspClient client({"--tcp"});
  // Nothing is sent: the server ends by itself over the option.
  EXPECT_EQ(client.wait(), 1);
  EXPECT_EQ(client.log(), "Unknown option: --tcp (see dfnls --help)\n");
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  const ProgramResult version = runProgram(dfnlsPath(), {"--version"});
  EXPECT_EQ(version, (ProgramResult{"dfnls 0.2.0\n", "", 0}));
  EXPECT_EQ(runProgram(dfnlsPath(), {"-V"}), version);
  const ProgramResult help = runProgram(dfnlsPath(), {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: dfnls [OPTION]...\n", 0), 0U) << help.out;
  EXPECT_NE(help.out.find("  -V, --version  show the version and exit\n"), std::string::npos);
  EXPECT_EQ(runProgram(dfnlsPath(), {"--help"}), help);
  RunOptions full;
  full.stdoutPath = "/dev/full";
  EXPECT_EQ(runProgram(dfnlsPath(), {"--version"}, full).status, 1);
}

// Each malformed input, and then a request that must still be answered.
struct Malformed {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string bytes;
  // An error whose id is null is still an object here, so it does not count as none.
  json response;    // the error's code and id, or null for none
  // Compared with the server's entire log, not searched for in it.
  const char* log;  // the log line, or empty for none
};

// Takes raw text, since LspClient::frame() needs a JSON value and could not carry broken JSON or
// invalid UTF-8.
std::string framed(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

class MalformedInput : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedInput, IsAnsweredOrLoggedAndTheServerGoesOn) {
  const Malformed& input = GetParam();
  LspClient client;
  client.initialize();
  client.sendRaw(input.bytes);
  const int id = client.request("shutdown", nullptr);
  if (input.response.is_null()) {
    EXPECT_EQ(client.responseTo(id), LspClient::nullResult(id));
    EXPECT_EQ(client.skipped(), std::vector<json>{});
  } else {
    const json first = *client.receive();
    EXPECT_EQ(codeAndId(first), input.response) << first.dump();
    EXPECT_EQ(client.responseTo(id), LspClient::nullResult(id));
  }
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait(), 0);
  EXPECT_EQ(client.log(), std::string(input.log));
}

// A readable id is echoed with its type, as 7 or "x"; an object as id, or text that does not
// parse, gets null even where "id":1 can be seen in it. Unknown requests get -32601, unknown
// notifications only a log line, and the one starting with "$/" neither. The 9000 bytes exceed the
// header limit of 8192. Line feeds alone do end a header, so that case fails only because {} is no
// request.
INSTANTIATE_TEST_SUITE_P(
    Messages, MalformedInput,
    ::testing::Values(
        Malformed{"no_content_length", "Content-Type: x\r\n\r\n", nullptr,
                  "dfnls: skipped a header block without Content-Length\n"},
        Malformed{"bad_content_length", "Content-Length: 12x\r\n\r\n", nullptr,
                  "dfnls: skipped a header block with a bad Content-Length\n"},
        Malformed{"two_content_lengths", "Content-Length: 2\r\ncontent-length: 3\r\n\r\n", nullptr,
                  "dfnls: skipped a header block with a bad Content-Length\n"},
        Malformed{"header_without_end", std::string(9000, 'h') + "\r\n\r\n", nullptr,
                  "dfnls: skipped a header block longer than 8192 bytes\n"},
        Malformed{"lf_line_ends", "Content-Length: 2\n\n{}", errorOf(-32600, nullptr), ""},
        Malformed{"not_json", framed("{\"id\":1,"), errorOf(-32700, nullptr),
                  "dfnls: a message that is not JSON\n"},
        Malformed{"not_utf8", framed("{\"id\":1,\"method\":\"\xFF\"}"), errorOf(-32700, nullptr),
                  "dfnls: a message that is not JSON\n"},
        Malformed{"array", framed("[1,2]"), errorOf(-32600, nullptr), ""},
        Malformed{"no_method", framed(R"({"jsonrpc":"2.0","id":7})"), errorOf(-32600, 7), ""},
        Malformed{"bad_id", framed(R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})"),
                  errorOf(-32600, nullptr), ""},
        Malformed{"unknown_request", framed(R"({"jsonrpc":"2.0","id":"x","method":"foo/bar"})"),
                  errorOf(-32601, "x"), ""},
        Malformed{"unknown_notification", framed(R"({"jsonrpc":"2.0","method":"foo/bar"})"),
                  nullptr, "dfnls: unknown notification foo/bar\n"},
        Malformed{"dollar_notification", framed(R"({"jsonrpc":"2.0","method":"$/setTrace"})"),
                  nullptr, ""},
        Malformed{"change_of_unopened",
                  framed(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":)"
                         R"({"textDocument":{"uri":"file:///none"},"contentChanges":[]}})"),
                  nullptr,
                  "dfnls: textDocument/didChange: the document is not open: file:///none\n"},
        Malformed{"bad_params",
                  framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":)"
                         R"({"textDocument":{"uri":"untitled:x","text":5}}})"),
                  nullptr, "dfnls: textDocument/didOpen: text is not a string\n"},
        Malformed{"client_response", framed(R"({"jsonrpc":"2.0","id":99,"result":null})"), nullptr,
                  ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SizeLimit, AMessageOverTheLimitIsReadPastWithoutBeingKept) {
  LspClient client;
  client.initialize();
  constexpr std::size_t kLimit = std::size_t{64} << 20U;
  const std::size_t size = kLimit + 1;
  client.sendRaw("Content-Length: " + std::to_string(size) + "\r\n\r\n");
  const std::string chunk(1U << 20U, ' ');
  for (std::size_t sent = 0; sent < size; sent += chunk.size()) {
    client.sendRaw(std::string_view(chunk).substr(0, std::min(chunk.size(), size - sent)));
  }
  const int id = client.request("shutdown", nullptr);
  EXPECT_EQ(client.responseTo(id), LspClient::nullResult(id));
  EXPECT_EQ(client.log(),
            "dfnls: skipped a message of 67108865 bytes, over the limit of "
            "67108864 bytes\n");
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait(), 0);
}

TEST(Cancellation, AQueuedRequestIsAnsweredWithRequestCancelled) {
  LspClient client;
  client.initialize();
  // The request and its cancellation arrive in one write: the request is
  // still queued when the cancellation is read.
  const std::string both =
      LspClient::frame({{"jsonrpc", "2.0"}, {"id", 50}, {"method", "shutdown"}}) +
      LspClient::frame(
          {{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 50}}}});
  client.sendRaw(both);
  EXPECT_EQ(*client.receive(),
            (json{{"jsonrpc", "2.0"},
                  {"id", 50},
                  {"error", {{"code", -32800}, {"message", "Request cancelled"}}}}));
  // The cancelled shutdown did not happen, nor was it answered again: the
  // next message is the answer to the next shutdown. Cancelling an answered
  // request is not answered.
  const int id = client.request("shutdown", nullptr);
  EXPECT_EQ(client.responseTo(id), LspClient::nullResult(id));
  EXPECT_EQ(client.skipped(), std::vector<json>{});
  client.notify("$/cancelRequest", {{"id", id}});
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait(), 0);
  EXPECT_EQ(client.receive(std::chrono::milliseconds(100)), std::nullopt);
}

}  // namespace
}  // namespace dfn::testing

// The server run on threads of the test, fed message by message, with its
// long answers held at a seam: what answers while one runs, and what a
// cancellation does to a request that runs and to one queued behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "lsp/lsp_client.h"
#include "lsp/server.h"

namespace dfn::lsp {
namespace {

using dfn::testing::LspClient;
using nlohmann::json;

// Input the test hands over piece by piece; it ends at close().
class FedInput final : public ByteInput {
 public:
  void feed(const json& message) {
    {
      const std::scoped_lock guard(lock_);
      pending_ += LspClient::frame(message);
    }
    ready_.notify_all();
  }
  void close() {
    {
      const std::scoped_lock guard(lock_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  std::ptrdiff_t read(std::span<char> buffer, bool wait) override {
    std::unique_lock guard(lock_);
    if (wait) {
      ready_.wait(guard, [this] { return !pending_.empty() || closed_; });
    }
    if (pending_.empty()) {
      return closed_ ? 0 : -1;
    }
    const std::size_t count = std::min(buffer.size(), pending_.size());
    std::memcpy(buffer.data(), pending_.data(), count);
    pending_.erase(0, count);
    return static_cast<std::ptrdiff_t>(count);
  }
  bool waitReady(int milliseconds) override {
    std::unique_lock guard(lock_);
    return ready_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                           [this] { return !pending_.empty() || closed_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::string pending_;
  bool closed_ = false;
};

// Output the test can wait on.
class WatchedOutput final : public ByteOutput {
 public:
  bool write(std::string_view bytes) override {
    {
      const std::scoped_lock guard(lock_);
      text_.append(bytes);
    }
    written_.notify_all();
    return true;
  }
  // The messages written so far.
  std::vector<json> messages() {
    const std::scoped_lock guard(lock_);
    return framesOf(text_);
  }
  // Waits until a response to `id` has been written; that response, or
  // null when none came in 20 seconds (a server that never answers fails
  // the test instead of holding it).
  json responseTo(int id) {
    std::unique_lock guard(lock_);
    json found;
    written_.wait_for(guard, std::chrono::seconds(20), [&] {
      for (json& message : framesOf(text_)) {
        if (!message.contains("method") && message.value("id", json()) == id) {
          found = std::move(message);
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  // The whole frames of `text`.
  static std::vector<json> framesOf(std::string_view text) {
    std::vector<json> messages;
    for (;;) {
      const std::size_t end = text.find("\r\n\r\n");
      if (end == std::string_view::npos) {
        return messages;
      }
      const std::size_t length = std::stoul(std::string(text.substr(16, end - 16)));
      if (text.size() < end + 4 + length) {
        return messages;
      }
      messages.push_back(json::parse(text.substr(end + 4, length)));
      text.remove_prefix(end + 4 + length);
    }
  }

  std::mutex lock_;
  std::condition_variable written_;
  std::string text_;
};

// Holds the first long answer at the seam until released.
class Hold {
 public:
  void atSeam() {
    std::unique_lock guard(lock_);
    if (used_) {
      return;
    }
    used_ = true;
    entered_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return released_; });
  }
  void waitEntered() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return entered_; });
  }
  void release() {
    {
      const std::scoped_lock guard(lock_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool used_ = false;
  bool entered_ = false;
  bool released_ = false;
};

json request(int id, const std::string& method, json params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json notification(const std::string& method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

json ofDocument() { return {{"textDocument", {{"uri", "untitled:h"}}}}; }

// A server on its own thread, initialized, with "untitled:h" open.
struct RunningServer {
  FedInput input;
  WatchedOutput output;
  StringOutput log;
  Hold hold;
  int status = -1;
  std::thread thread;

  RunningServer() {
    ServerOptions options;
    options.beforeLongAnswer = [this](std::string_view /*method*/) { hold.atSeam(); };
    thread = std::thread([this, options] { status = runServer(input, output, log, options); });
    input.feed(request(1, "initialize", {{"capabilities", json::object()}}));
    input.feed(notification("initialized", json::object()));
    input.feed(notification(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", "untitled:h"}, {"version", 1}, {"text", "[A]\n{\nNAME=x\n}\n[B]\n{\n}\n"}}}}));
  }
  // Ends the server with shutdown (unless it was sent) and exit; its exit
  // status.
  int end(bool shutdown = true) {
    if (shutdown) {
      input.feed(request(99, "shutdown", nullptr));
    }
    input.feed(notification("exit", nullptr));
    thread.join();
    return status;
  }
  // The place of the response to `id` among the messages written.
  std::ptrdiff_t placeOfResponseTo(int id) {
    const std::vector<json> written = output.messages();
    return std::find_if(written.begin(), written.end(),
                        [&](const json& message) {
                          return !message.contains("method") && message.value("id", json()) == id;
                        }) -
           written.begin();
  }
  // The responses written to `id`, in their order.
  std::vector<json> responsesTo(int id) {
    std::vector<json> found;
    for (const json& message : output.messages()) {
      if (!message.contains("method") && message.value("id", json()) == id) {
        found.push_back(message);
      }
    }
    return found;
  }
};

json cancelled(int id) {
  return {{"jsonrpc", "2.0"},
          {"id", id},
          {"error", {{"code", -32800}, {"message", "Request cancelled"}}}};
}

TEST(Scheduler, AHoverIsAnsweredWhileADocumentSymbolRuns) {
  RunningServer server;
  server.input.feed(request(2, "textDocument/documentSymbol", ofDocument()));
  server.hold.waitEntered();
  server.input.feed(request(
      3, "textDocument/hover",
      {{"textDocument", {{"uri", "untitled:h"}}}, {"position", {{"line", 0}, {"character", 1}}}}));
  EXPECT_EQ(
      server.output.responseTo(3),
      (json{{"jsonrpc", "2.0"},
            {"id", 3},
            {"result", {{"contents", {{"kind", "markdown"}, {"value", "Filed under `A`"}}}}}}));
  EXPECT_EQ(server.responsesTo(2), std::vector<json>{});
  server.hold.release();
  const json symbols = server.output.responseTo(2)["result"];
  ASSERT_EQ(symbols.size(), 2U) << symbols.dump(1);
  EXPECT_EQ(symbols[0]["name"], "A");
  EXPECT_EQ(server.end(), 0);
}

TEST(Scheduler, ARunningRequestAndOneQueuedBehindItAreCancelled) {
  RunningServer server;
  server.input.feed(request(2, "textDocument/documentSymbol", ofDocument()));
  server.hold.waitEntered();
  server.input.feed(request(3, "textDocument/foldingRange", ofDocument()));
  server.input.feed(notification("$/cancelRequest", {{"id", 3}}));
  EXPECT_EQ(server.output.responseTo(3), cancelled(3));
  server.input.feed(notification("$/cancelRequest", {{"id", 2}}));
  EXPECT_EQ(server.output.responseTo(2), cancelled(2));
  server.hold.release();
  EXPECT_EQ(server.end(), 0);
  // Neither was answered again, and the server went on.
  EXPECT_EQ(server.responsesTo(2), std::vector<json>{cancelled(2)});
  EXPECT_EQ(server.responsesTo(3), std::vector<json>{cancelled(3)});
  EXPECT_EQ(server.responsesTo(99),
            (std::vector<json>{{{"jsonrpc", "2.0"}, {"id", 99}, {"result", nullptr}}}));
  EXPECT_EQ(server.log.text, "");
}

// A running answer reads the text and the line index of the version it
// answers, not the store's, which a change replaces meanwhile.
TEST(Scheduler, ARunningAnswerReadsItsVersionWhileTheTextChanges) {
  RunningServer server;
  server.input.feed(request(2, "textDocument/documentSymbol", ofDocument()));
  server.hold.waitEntered();
  server.input.feed(notification(
      "textDocument/didChange",
      {{"textDocument", {{"uri", "untitled:h"}, {"version", 2}}},
       {"contentChanges",
        {{{"text", "// the second version, longer than the first\n[C]\n{\nWEIGHT=1 2\n}\n"}}}}}));
  // Answered once the change is applied: the messages are handled in order.
  server.input.feed(request(
      3, "textDocument/hover",
      {{"textDocument", {{"uri", "untitled:h"}}}, {"position", {{"line", 0}, {"character", 1}}}}));
  const json hover = server.output.responseTo(3);
  ASSERT_TRUE(hover.contains("result")) << hover.dump();
  server.hold.release();
  const auto at = [](int line, int character) {
    return json{{"line", line}, {"character", character}};
  };
  const auto span = [&](int first, int last, int lastEnd) {
    return json{{"start", at(first, 0)}, {"end", at(last, lastEnd)}};
  };
  EXPECT_EQ(server.output.responseTo(2)["result"], (json{{{"name", "A"},
                                                          {"detail", "A"},
                                                          {"kind", 3},
                                                          {"range", span(0, 3, 1)},
                                                          {"selectionRange", span(0, 0, 3)},
                                                          {"children",
                                                           {{{"name", "NAME"},
                                                             {"detail", "x"},
                                                             {"kind", 8},
                                                             {"range", span(2, 2, 6)},
                                                             {"selectionRange", span(2, 2, 6)}}}}},
                                                         {{"name", "B"},
                                                          {"detail", "B"},
                                                          {"kind", 3},
                                                          {"range", span(4, 6, 1)},
                                                          {"selectionRange", span(4, 4, 3)},
                                                          {"children", json::array()}}}));
  EXPECT_EQ(server.end(), 0);
}

TEST(Scheduler, ShutdownIsAnsweredAfterTheAnswersUnderWay) {
  RunningServer server;
  server.input.feed(request(2, "textDocument/documentSymbol", ofDocument()));
  server.hold.waitEntered();
  server.input.feed(request(3, "shutdown", nullptr));
  server.hold.release();
  EXPECT_EQ(server.output.responseTo(3),
            (json{{"jsonrpc", "2.0"}, {"id", 3}, {"result", nullptr}}));
  EXPECT_LT(server.placeOfResponseTo(2), server.placeOfResponseTo(3));
  EXPECT_EQ(server.end(false), 0);
}

}  // namespace
}  // namespace dfn::lsp

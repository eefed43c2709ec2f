// The language server on a large document: a 10 MB script file opened,
// checked and its diagnostics published. Each iteration is a whole session
// fed from memory (initialize, the document, shutdown, exit), so reading and
// parsing the 10 MB didOpen and writing the diagnostics are included. And one
// keystroke in the middle of that document, applied to a bare text (which is
// indexed whole to find the range) and to a document that keeps its index.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "lsp/documents.h"
#include "lsp/message_reader.h"
#include "lsp/message_writer.h"
#include "lsp/server.h"
#include "script_generator.h"

namespace {

using nlohmann::json;

std::string frame(const json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A 10 MB document with a fault every 1000 sections or so: a header inside a
// section, so that each of them is published.
const std::string& largeDocument() {
  static const std::string text = [] {
    std::string made = dfn::bench::scriptText(7, std::size_t{10} << 20U);
    std::size_t at = 0;
    for (int i = 0; (at = made.find("\n{\n", at)) != std::string::npos; ++i, at += 3) {
      if (i % 1000 == 999) {
        made.insert(at + 3, "[Fault]\n");
      }
    }
    return made;
  }();
  return text;
}

std::string session() {
  const std::string uri = "file:///bench/large.dfn";
  return frame({{"jsonrpc", "2.0"},
                {"id", 1},
                {"method", "initialize"},
                {"params", {{"capabilities", json::object()}}}}) +
         frame({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}}) +
         frame({{"jsonrpc", "2.0"},
                {"method", "textDocument/didOpen"},
                {"params",
                 {{"textDocument",
                   {{"uri", uri},
                    {"languageId", "dfn"},
                    {"version", 1},
                    {"text", largeDocument()}}}}}}) +
         frame({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) +
         frame({{"jsonrpc", "2.0"}, {"method", "exit"}});
}

void openAndPublish(benchmark::State& state) {
  const std::string bytes = session();
  std::size_t published = 0;
  for (auto _ : state) {
    dfn::lsp::MemoryInput input(bytes, 1U << 20U);
    dfn::lsp::StringOutput messages;
    dfn::lsp::StringOutput log;
    benchmark::DoNotOptimize(dfn::lsp::runServer(input, messages, log));
    published = messages.text.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeDocument().size()));
  state.counters["published_bytes"] = static_cast<double>(published);
}
BENCHMARK(openAndPublish)->Unit(benchmark::kMillisecond)->UseRealTime();

// A key typed and then deleted again, in the middle of the document, so that
// every iteration edits the same text.
constexpr dfn::lsp::Range kTyped{{300'000, 0}, {300'000, 0}};
constexpr dfn::lsp::Range kDeleted{{300'000, 0}, {300'000, 1}};

void keystrokeIndexingTheWholeText(benchmark::State& state) {
  std::string text = largeDocument();
  for (auto _ : state) {
    dfn::lsp::applyChange(text, kTyped, "x", dfn::lsp::PositionEncoding::Utf16);
    dfn::lsp::applyChange(text, kDeleted, "", dfn::lsp::PositionEncoding::Utf16);
  }
}
BENCHMARK(keystrokeIndexingTheWholeText)->Unit(benchmark::kMillisecond);

void keystrokeUpdatingTheIndex(benchmark::State& state) {
  dfn::lsp::DocumentStore store;
  dfn::lsp::Document& document = store.open("file:///bench/large.dfn", "dfn", 1, largeDocument());
  for (auto _ : state) {
    dfn::lsp::applyChange(document, kTyped, "x", dfn::lsp::PositionEncoding::Utf16);
    dfn::lsp::applyChange(document, kDeleted, "", dfn::lsp::PositionEncoding::Utf16);
  }
}
BENCHMARK(keystrokeUpdatingTheIndex)->Unit(benchmark::kMillisecond);

}  // namespace

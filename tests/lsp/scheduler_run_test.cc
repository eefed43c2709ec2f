// dfnls run as a client runs it, on what its scheduler decides: which
// versions are published, the bounds of the outline and of folding, the
// sections of the data directory by name, and the progress token awaited.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lsp/lsp_client.h"
#include "lsp/uri.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

using nlohmann::json;

json ofDocument(const std::string& uri) { return {{"textDocument", {{"uri", uri}}}}; }

std::string pathOf(const std::string& uri) { return lsp::pathOfUri(uri).value_or(uri); }

// The symbols with the path of each location's URI in its place, as the
// server writes a URI its own way (under wine, "C%3A").
json withPaths(json symbols) {
  for (json& symbol : symbols) {
    symbol["location"]["uri"] = pathOf(symbol["location"]["uri"]);
  }
  return symbols;
}

// A text whose one fault, the end of input in the section opened at line
// `line`, tells which version it is.
std::string openAtLine(int line) {
  return std::string(static_cast<std::size_t>(line), '\n') + "[A]\n{\n";
}

TEST(Versions, OnlyTheNewestIsFinalAndEveryPublishMatchesItsText) {
  LspClient client;
  client.initialize();
  std::string burst = LspClient::frame({{"jsonrpc", "2.0"},
                                        {"method", "textDocument/didOpen"},
                                        {"params",
                                         {{"textDocument",
                                           {{"uri", "untitled:v"},
                                            {"languageId", "dfn"},
                                            {"version", 1},
                                            {"text", openAtLine(0)}}}}}});
  for (int version = 2; version <= 30; ++version) {
    burst += LspClient::frame({{"jsonrpc", "2.0"},
                               {"method", "textDocument/didChange"},
                               {"params",
                                {{"textDocument", {{"uri", "untitled:v"}, {"version", version}}},
                                 {"contentChanges", {{{"text", openAtLine(version - 1)}}}}}}});
  }
  client.sendRaw(burst);
  // Publishes come until the newest version's; each one's fault lies where
  // its version's text has it.
  for (;;) {
    const json published = client.diagnosticsFor("untitled:v");
    const int version = published["version"];
    ASSERT_EQ(published["diagnostics"].size(), 1U) << published.dump(1);
    EXPECT_EQ(published["diagnostics"][0]["range"]["start"]["line"], version) << published.dump(1);
    if (version == 30) {
      break;
    }
  }
  const int id = client.request("shutdown", nullptr);
  EXPECT_EQ(client.responseTo(id), LspClient::nullResult(id));
  for (const json& message : client.skipped()) {
    EXPECT_NE(message.value("method", ""), "textDocument/publishDiagnostics") << message.dump();
  }
}

TEST(Folding, HonoursTheClientsRangeLimit) {
  LspClient client;
  client.initialize({{"textDocument", {{"foldingRange", {{"rangeLimit", 2}}}}}});
  client.open("untitled:f", "[A]\n{\n}\n[B]\n{\n}\n[C]\n{\n}\n");
  EXPECT_EQ(client.responseTo(
                client.request("textDocument/foldingRange", ofDocument("untitled:f")))["result"],
            (json{{{"startLine", 0}, {"endLine", 2}, {"kind", "region"}},
                  {{"startLine", 3}, {"endLine", 5}, {"kind", "region"}}}));
}

TEST(Outline, ListsEverySectionAndTheirEntriesUpToTheBound) {
  // 10,000 entries in all are listed: the first section's 6,000, not the
  // second's 5,000, and after it none.
  std::string text = "[First]\n{\n";
  for (int i = 0; i < 6000; ++i) {
    text += "A=1\n";
  }
  text += "}\n[Second]\n{\n";
  for (int i = 0; i < 5000; ++i) {
    text += "B=2\n";
  }
  text += "}\n[Third]\n{\nC=3\n}\n";
  LspClient client;
  client.initialize();
  client.open("untitled:o", text);
  const json symbols = client.responseTo(
      client.request("textDocument/documentSymbol", ofDocument("untitled:o")))["result"];
  ASSERT_EQ(symbols.size(), 3U);
  EXPECT_EQ(symbols[0]["name"], "First");
  EXPECT_EQ(symbols[0]["children"].size(), 6000U);
  EXPECT_EQ(symbols[0]["children"][5999]["range"]["start"]["line"], 6001);
  EXPECT_EQ(symbols[1]["name"], "Second");
  EXPECT_EQ(symbols[1]["children"], json::array());
  EXPECT_EQ(symbols[2]["name"], "Third");
  EXPECT_EQ(symbols[2]["children"], json::array());
  EXPECT_EQ(symbols[2]["range"]["start"]["line"], 11006);
}

TEST(Outline, GivesEachEntryItsOwnLineInEverySection) {
  // Sections of one entry each, with a line of text between them that is
  // no section: far more sections than the outline loads at once.
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    const std::string number = std::to_string(i);
    text.append("[S").append(number).append("]\n{\nK=").append(number).append("\n}\n// between\n");
  }
  LspClient client;
  client.initialize();
  client.open("untitled:many", text);
  const json symbols = client.responseTo(
      client.request("textDocument/documentSymbol", ofDocument("untitled:many")))["result"];
  ASSERT_EQ(symbols.size(), 1000U);
  for (int i = 0; i < 1000; ++i) {
    const json& section = symbols[i];
    const std::string number = std::to_string(i);
    ASSERT_EQ(section["name"], std::string("S").append(number));
    ASSERT_EQ(section["range"]["start"]["line"], 5 * i) << i;
    ASSERT_EQ(section["children"].size(), 1U) << i;
    EXPECT_EQ(section["children"][0]["name"], "K") << i;
    EXPECT_EQ(section["children"][0]["detail"], number) << i;
    EXPECT_EQ(section["children"][0]["range"]["start"]["line"], 5 * i + 2) << i;
  }
}

TEST(WorkspaceProgress, WaitsForTheTokenAndCountsOneFile) {
  TempTree tree;
  tree.makeDirectory("data/npc");
  tree.write("data/items/broken.dfn", "{\n");
  LspClient client;
  client.initialize({{"window", {{"workDoneProgress", true}}}},
                    {{"rootUri", fileUri(tree.path("data"))}});
  // The check goes on: the file's faults come out; the progress does not.
  std::optional<json> create;
  bool published = false;
  while (!create || !published) {
    std::optional<json> message = client.receive();
    ASSERT_TRUE(message);
    const std::string method = message->value("method", "");
    ASSERT_NE(method, "$/progress");
    if (method == "window/workDoneProgress/create") {
      create = std::move(message);
    } else if (method == "textDocument/publishDiagnostics") {
      published = pathOf((*message)["params"]["uri"]) == tree.path("data/items/broken.dfn");
    }
  }
  const int id = client.request("workspace/symbol", {{"query", ""}});
  client.responseTo(id);
  for (const json& message : client.skipped()) {
    EXPECT_NE(message.value("method", ""), "$/progress") << message.dump();
  }
  client.send({{"jsonrpc", "2.0"}, {"id", (*create)["id"]}, {"result", nullptr}});
  std::vector<json> values;
  while (values.empty() || values.back()["kind"] != "end") {
    std::optional<json> message = client.receive();
    ASSERT_TRUE(message);
    if (message->value("method", "") == "$/progress") {
      EXPECT_EQ((*message)["params"]["token"], (*create)["params"]["token"]);
      values.push_back((*message)["params"]["value"]);
    }
  }
  ASSERT_EQ(values.size(), 4U);
  EXPECT_EQ(values[0]["kind"], "begin");
  EXPECT_EQ(values[1]["message"], "Checking items...");
  EXPECT_EQ(values[2]["message"], "Checking npcs...");
  EXPECT_EQ(values[3], (json{{"kind", "end"}, {"message", "1 fault in 1 file with findings"}}));
}

TEST(WorkspaceSymbols, AreTheSectionsOfTheDataDirectoryMatchingTheQuery) {
  TempTree tree;
  tree.makeDirectory("data/npc");
  const std::string weapons =
      tree.write("data/items/weapons.dfn", "[Dagger]\n{\nNAME=a\n}\n\n[Shield]\n{\n}\n");
  const std::string guards = tree.write("data/npc/guards.dfn", "[DAGGER_GUARD]\n{\n}\n");
  LspClient client;
  client.initialize({{"window", {{"workDoneProgress", true}}}},
                    {{"rootUri", fileUri(tree.path("data"))}});
  // The sections are known once the check has ended.
  for (;;) {
    const std::optional<json> message = client.receive();
    ASSERT_TRUE(message);
    const std::string method = message->value("method", "");
    if (method == "window/workDoneProgress/create") {
      client.send({{"jsonrpc", "2.0"}, {"id", (*message)["id"]}, {"result", nullptr}});
    } else if (method == "$/progress" && (*message)["params"]["value"]["kind"] == "end") {
      break;
    }
  }
  const auto symbolsOf = [&](const std::string& query) {
    return withPaths(
        client.responseTo(client.request("workspace/symbol", {{"query", query}}))["result"]);
  };
  const json dagger = {
      {"name", "Dagger"},
      {"kind", 3},
      {"location",
       {{"uri", weapons},
        {"range",
         {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 4}, {"character", 0}}}}}}},
      {"containerName", "items"}};
  const json guard = {
      {"name", "DAGGER_GUARD"},
      {"kind", 3},
      {"location",
       {{"uri", guards},
        {"range",
         {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 3}, {"character", 0}}}}}}},
      {"containerName", "npc"}};
  // Letters in their order, without case: "dgr" is in both daggers.
  EXPECT_EQ(symbolsOf("dgr"), json::array({dagger, guard}));
  EXPECT_EQ(symbolsOf("GUARD"), json::array({guard}));
  const json shield = {
      {"name", "Shield"},
      {"kind", 3},
      {"location",
       {{"uri", weapons},
        {"range",
         {{"start", {{"line", 5}, {"character", 0}}}, {"end", {{"line", 8}, {"character", 0}}}}}}},
      {"containerName", "items"}};
  EXPECT_EQ(symbolsOf("shd"), json::array({shield}));
  EXPECT_EQ(symbolsOf("").size(), 3U);
  EXPECT_EQ(symbolsOf("xyz"), json::array());
}

}  // namespace
}  // namespace dfn::testing

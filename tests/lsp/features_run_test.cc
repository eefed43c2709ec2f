// dfnls's answers about documents and data directories, run as a client
// runs it: hover against dfndump, completion, symbols, folding, and the
// check of the workspace's data directory with its warnings and progress.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dfn/categories.h"
#include "lsp/lsp_client.h"
#include "lsp/uri.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

using nlohmann::json;

// Paths go to the server as URIs through here, and `pathOf` turns the URIs it publishes back into
// paths, so that results can be looked up by the path `TempTree` gave.
std::string uriOf(const std::string& path) { return fileUri(path); }

// A URI that gives no path is handed back unchanged, so a map keyed by this still has a usable key
// for it.
std::string pathOf(const std::string& uri) { return lsp::pathOfUri(uri).value_or(uri); }

// Line and character both count from 0, as the protocol has them: `at(4, 1)` is just behind the
// first character of the fifth line.
json at(int line, int character) { return {{"line", line}, {"character", character}}; }

// The parameters of hover and completion. The test of unopened documents also sends them with
// methods that take no position, where the member is merely extra.
json documentAt(const std::string& uri, int line, int character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", at(line, character)}};
}

// A data directory with an items and an npc folder.
struct DataTree {
  TempTree tree;
  // The items folder is not made here; it appears when a test writes a file below data/items. The
  // plain-rule test shows the contrast: a file in an items folder without these sibling folders is
  // not decided by a category.
  DataTree() {
    tree.makeDirectory("data/npc");
    tree.makeDirectory("data/misc");
  }
  std::string data() const { return tree.path("data"); }
};

// The dfndump fields of the entry at `line` of `path`, from dfndump's run on
// `arguments`.
json dumpedEntry(const std::vector<std::string>& arguments, const std::string& path, int line) {
  const ProgramResult dumped = runProgram(dfndumpPath(), arguments);
  std::istringstream lines(dumped.out);
  std::string text;
  while (std::getline(lines, text)) {
    const json section = json::parse(text);
    for (const json& entry : section["entries"]) {
      if (section["filePath"] == path && entry["lineNumber"] == line) {
        // Just these four fields are copied, because the result is compared as a whole with the
        // object in the hover: a further field on either side would make the two unequal.
        return {{"tagId", entry["tagId"]},
                {"tagText", entry["tagText"]},
                {"convertedText", entry["convertedText"]},
                {"convertedNumber", entry["convertedNumber"]}};
      }
    }
  }
  return nullptr;
}

// The JSON object in the hover's code block.
json hoverFields(const json& hover) {
  const std::string value = hover["contents"]["value"];
  const std::size_t start = value.find("```json\n");
  // The search for the closing fence runs from the end, and the line end before it belongs to the
  // match, so the cut stops right behind the JSON.
  const std::size_t end = value.rfind("\n```");
  if (start == std::string::npos || end == std::string::npos) {
    return nullptr;
  }
  // The opening fence is 8 characters long, 3 backticks, "json" and the line end. With `start` 40
  // and `end` 100 the JSON begins at 48 and is 52 characters long.
  return json::parse(value.substr(start + 8, end - start - 8));
}

TEST(Hover, ShowsAnEntryAsDfndumpDecodesItUnderTheCategoryRule) {
  const DataTree data;
  const std::string text =
      "[Sword]\n{\nNAME=long sword\nWEIGHT=5 10\nequipitem=abc\nFOO=bar\n//x\n}\n";
  const std::string path = data.tree.write("data/items/weapons.dfn", text);
  LspClient client;
  client.initialize();
  client.open(uriOf(path), text);
  for (const int line : {2, 3, 4, 5}) {
    const json hover = client.responseTo(
        client.request("textDocument/hover", documentAt(uriOf(path), line, 1)))["result"];
    ASSERT_TRUE(hover.is_object()) << line;
    EXPECT_EQ(hoverFields(hover), dumpedEntry({data.data(), "0"}, path, line)) << line;
    const std::string value = hover["contents"]["value"];
    EXPECT_NE(value.find("item rule (category 0, items)"), std::string::npos) << value;
  }
  const json name = client.responseTo(
      client.request("textDocument/hover", documentAt(uriOf(path), 2, 0)))["result"];
  EXPECT_EQ(name["contents"]["value"].get<std::string>().rfind("**NAME**: tag 115", 0), 0U);
  const json unknown = client.responseTo(
      client.request("textDocument/hover", documentAt(uriOf(path), 5, 0)))["result"];
  EXPECT_EQ(unknown["contents"]["value"].get<std::string>().rfind(
                "`FOO` is not in the dictionary (tag -1)", 0),
            0U);
  // A comment line has no hover.
  const int comment = client.request("textDocument/hover", documentAt(uriOf(path), 6, 0));
  EXPECT_EQ(client.responseTo(comment), LspClient::nullResult(comment));
}

TEST(Hover, ShowsThePlainRuleOutsideADataDirectory) {
  const TempTree tree;
  // The entry lies in the second section, whose lines do not start at 0.
  const std::string text = "[R]\n{\nNAME=r\n}\n[S]\n{\nequipitem=abc\n}\n";
  const std::string path = tree.write("alone/items/s.dfn", text);
  LspClient client;
  client.initialize();
  client.open(uriOf(path), text);
  const json hover = client.responseTo(
      client.request("textDocument/hover", documentAt(uriOf(path), 6, 3)))["result"];
  EXPECT_EQ(hoverFields(hover), dumpedEntry({path}, path, 6));
  EXPECT_NE(hover["contents"]["value"].get<std::string>().find("plain rule (no category)"),
            std::string::npos);
  const json header = client.responseTo(
      client.request("textDocument/hover", documentAt(uriOf(path), 4, 1)))["result"];
  EXPECT_EQ(header["contents"]["value"], "Filed under `S`");
}

TEST(Completion, OffersTheTagNamesAtTheStartOfAnEntryLine) {
  LspClient client;
  client.initialize();
  client.open("untitled:c", "[A]\n{\n  NA\nNAME=x\n}\n");
  // Character 4 is right behind "  NA": the leading blanks count towards the position but do not
  // stop the line from being the start of an entry.
  const json items = client.responseTo(
      client.request("textDocument/completion", documentAt("untitled:c", 2, 4)))["result"];
  std::set<std::string> labels;
  for (const json& item : items) {
    labels.insert(item["label"]);
  }
  // The set folds repeated labels together, so this counts distinct names. A change to the names
  // offered has to be matched here.
  EXPECT_EQ(labels.size(), 218U);
  EXPECT_TRUE(labels.contains("NAME"));
  // Past the "=" there is nothing to offer.
  EXPECT_EQ(client.responseTo(client.request("textDocument/completion",
                                             documentAt("untitled:c", 3, 6)))["result"],
            json::array());
}

TEST(Symbols, AreTheFiledSectionsWithTheirEntries) {
  LspClient client;
  client.initialize();
  // é counts one UTF-16 unit.
  client.open("untitled:s", "[Item]\n{\nNAME=\xC3\xA9t\xC3\xA9\n   \n}\n\n[B]\n{\n}\n[Open]\n{\n");
  const json symbols = client.responseTo(client.request(
      "textDocument/documentSymbol", {{"textDocument", {{"uri", "untitled:s"}}}}))["result"];
  ASSERT_EQ(symbols.size(), 2U) << symbols.dump(1);
  EXPECT_EQ(symbols[0]["name"], "Item");
  EXPECT_EQ(symbols[0]["detail"], "ITEM");
  EXPECT_EQ(symbols[0]["range"], (json{{"start", at(0, 0)}, {"end", at(4, 1)}}));
  EXPECT_EQ(symbols[0]["selectionRange"], (json{{"start", at(0, 0)}, {"end", at(0, 6)}}));
  ASSERT_EQ(symbols[0]["children"].size(), 2U);
  EXPECT_EQ(symbols[0]["children"][0]["name"], "NAME");
  EXPECT_EQ(symbols[0]["children"][0]["detail"], "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(symbols[0]["children"][0]["range"], (json{{"start", at(2, 0)}, {"end", at(2, 8)}}));
  EXPECT_EQ(symbols[0]["children"][1]["name"], "(blank key)");
  EXPECT_EQ(symbols[1]["range"], (json{{"start", at(6, 0)}, {"end", at(8, 1)}}));
  const json folds = client.responseTo(client.request(
      "textDocument/foldingRange", {{"textDocument", {{"uri", "untitled:s"}}}}))["result"];
  EXPECT_EQ(folds, (json{{{"startLine", 0}, {"endLine", 4}, {"kind", "region"}},
                         {{"startLine", 6}, {"endLine", 8}, {"kind", "region"}}}));
  // The line of blanks gets a warning before the fault at the end.
  const json diagnostics = client.diagnosticsFor("untitled:s")["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 2U) << diagnostics.dump(1);
  EXPECT_EQ(diagnostics[0]["code"], "blank-key");
  EXPECT_EQ(diagnostics[0]["severity"], 2);
  EXPECT_EQ(diagnostics[0]["range"], (json{{"start", at(3, 0)}, {"end", at(3, 3)}}));
  EXPECT_EQ(diagnostics[1]["code"], "end-of-input-in-section");
}

// The answers read the line index the edits kept up to date: after lines of
// other lengths are put in before a section, its outline, folding and hover
// are at its new lines.
TEST(Symbols, FollowTheLinesThatAnEditPutsBefore) {
  LspClient client;
  client.initialize();
  const std::string uri = "untitled:moved";
  client.open(uri, "[A]\n{\nNAME=a\n}\n[B]\n{\nWEIGHT=1\n}\n");
  client.diagnosticsFor(uri);
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 2}}},
                 {"contentChanges",
                  {{{"range", {{"start", at(4, 0)}, {"end", at(4, 0)}}},
                    {"text", "// a comment longer than the lines after it\n\n"}}}}});
  client.diagnosticsFor(uri);
  const json symbols = client.responseTo(
      client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}))["result"];
  ASSERT_EQ(symbols.size(), 2U) << symbols.dump(1);
  EXPECT_EQ(symbols[1]["range"], (json{{"start", at(6, 0)}, {"end", at(9, 1)}}));
  EXPECT_EQ(symbols[1]["selectionRange"], (json{{"start", at(6, 0)}, {"end", at(6, 3)}}));
  ASSERT_EQ(symbols[1]["children"].size(), 1U) << symbols.dump(1);
  EXPECT_EQ(symbols[1]["children"][0]["range"], (json{{"start", at(8, 0)}, {"end", at(8, 8)}}));
  const json folds = client.responseTo(
      client.request("textDocument/foldingRange", {{"textDocument", {{"uri", uri}}}}))["result"];
  EXPECT_EQ(folds, (json{{{"startLine", 0}, {"endLine", 3}, {"kind", "region"}},
                         {{"startLine", 6}, {"endLine", 9}, {"kind", "region"}}}));
  const json hover =
      client.responseTo(client.request("textDocument/hover", documentAt(uri, 8, 1)))["result"];
  ASSERT_TRUE(hover.is_object()) << hover.dump(1);
  EXPECT_EQ(hover["contents"]["value"].get<std::string>().rfind("**WEIGHT**: tag ", 0), 0U)
      << hover.dump(1);
  const json header =
      client.responseTo(client.request("textDocument/hover", documentAt(uri, 6, 1)))["result"];
  EXPECT_EQ(header["contents"]["value"], "Filed under `B`");
}

TEST(Requests, AboutADocumentThatIsNotOpenAreInvalidParams) {
  LspClient client;
  const json result = client.initialize();
  for (const char* capability : {"hoverProvider", "completionProvider", "documentSymbolProvider",
                                 "foldingRangeProvider", "executeCommandProvider"}) {
    EXPECT_TRUE(result["capabilities"].contains(capability)) << capability;
  }
  for (const char* method : {"textDocument/hover", "textDocument/completion",
                             "textDocument/documentSymbol", "textDocument/foldingRange"}) {
    const json response =
        client.responseTo(client.request(method, documentAt("file:///not/open.dfn", 0, 0)));
    // -32602 is the JSON-RPC code for invalid parameters.
    EXPECT_EQ(response["error"]["code"], -32602) << method;
    EXPECT_EQ(response["error"]["message"], "the document is not open: file:///not/open.dfn");
  }
}

// The diagnostics the workspace check publishes, by path, until `count`
// files have had theirs; progress notifications are kept in `progress`.
std::map<std::string, json> workspaceDiagnostics(LspClient& client, std::size_t count,
                                                 std::vector<json>* progress = nullptr) {
  // Keyed by path, so a file published twice counts once towards `count` and keeps its latest
  // list. Lists published for open documents count as well.
  std::map<std::string, json> published;
  while (published.size() < count) {
    const std::optional<json> message = client.receive();
    if (!message) {
      ADD_FAILURE() << "only " << published.size() << " files published";
      break;
    }
    // Responses carry no method; they get the empty string here and fall through both branches.
    const std::string method = message->value("method", "");
    if (method == "textDocument/publishDiagnostics") {
      const std::string uri = (*message)["params"]["uri"];
      published[pathOf(uri)] = (*message)["params"]["diagnostics"];
    } else if (progress != nullptr &&
               (method == "$/progress" || method == "window/workDoneProgress/create")) {
      progress->push_back(*message);
      if (method == "window/workDoneProgress/create") {
        // Creating a progress token is a request from the server, so it needs an answer with the
        // same id. It is given only when the caller passes `progress`.
        client.send({{"jsonrpc", "2.0"}, {"id", (*message)["id"]}, {"result", nullptr}});
      }
    }
  }
  return published;
}

const char* const kOrderOfListing =
    " (which one wins depends on the order in which the file system lists the files)";

TEST(WorkspaceCheck, PublishesTheFaultsAndWarningsOfEveryFileThatIsNotOpen) {
  const DataTree data;
  const std::string broken = data.tree.write("data/items/broken.dfn", "[A]\n{\n[B]\n}\n}\n");
  // Under the item rule a line of blanks loads no entry (its value is empty).
  const std::string first = data.tree.write("data/items/a.dfn", "[Dagger]\n{\nNAME=a\n   \n}\n");
  const std::string blank = data.tree.write("data/misc/blank.dfn", "[M]\n{\n \t\n}\n");
  const std::string kept = data.tree.write("data/items/sub/last.dfn", "\n[DAGGER]\n{\n}\n");
  // The listed copy replaces the other: what the list is for, no warning.
  data.tree.write("data/items/priority.nfo", "last.dfn\n");
  const std::string twice = data.tree.write("data/misc/twice.dfn", "[K]\n{\n}\n\n[k]\n{\n}\n");
  const std::string clean = data.tree.write("data/npc/clean.dfn", "[N]\n{\n}\n");
  const std::string open = data.tree.write("data/npc/open.dfn", "}\n");
  LspClient client;
  client.initialize({{"window", {{"workDoneProgress", true}}}},
                    {{"rootUri", uriOf(data.data())}, {"initializationOptions", {{"jobs", 3}}}});
  client.open(uriOf(open), "[N]\n{\n}\n");
  std::vector<json> progress;
  std::map<std::string, json> published = workspaceDiagnostics(client, 4, &progress);
  // The check may publish the file on disk before the document opens; the
  // document's publish comes after it.
  while (published[open] != json::array() && !::testing::Test::HasFailure()) {
    for (auto& [path, diagnostics] : workspaceDiagnostics(client, 1, &progress)) {
      published[path] = std::move(diagnostics);
    }
  }
  EXPECT_FALSE(published.contains(first));
  EXPECT_FALSE(published.contains(kept));
  EXPECT_FALSE(published.contains(clean));
  // The open document's diagnostics come from its editor text only.
  EXPECT_EQ(published[open], json::array());

  const json& faults = published[broken];
  ASSERT_EQ(faults.size(), 2U) << faults.dump(1);
  // The first is what dfncheck says of the file.
  EXPECT_EQ(faults[0]["message"].get<std::string>() + "\n",
            withLinuxLineEnds(runProgram(dfncheckPath(), {broken})).err);
  EXPECT_EQ(faults[1]["code"], "end-before-header");

  // A key filed again: a warning at the "{" of each of the two sections.
  EXPECT_EQ(
      published[twice],
      (json{{{"range", {{"start", at(1, 0)}, {"end", at(1, 1)}}},
             {"severity", 2},
             {"source", "dfncheck"},
             {"code", "section-replaced"},
             {"message", "Section 'K' replaced by the one opened at line 5 in file: " + twice}},
            {{"range", {{"start", at(5, 0)}, {"end", at(5, 1)}}},
             {"severity", 2},
             {"source", "dfncheck"},
             {"code", "section-replaced"},
             {"message", "Section 'K' replaces the one opened at line 1 in file: " + twice}}}));
  const json& blanks = published[blank];
  ASSERT_EQ(blanks.size(), 1U) << blanks.dump(1);
  EXPECT_EQ(blanks[0]["code"], "blank-key");
  EXPECT_EQ(blanks[0]["severity"], 2);
  EXPECT_EQ(blanks[0]["range"], (json{{"start", at(2, 0)}, {"end", at(2, 2)}}));

  // Progress: created, begun, a report per category folder there, ended.
  ASSERT_GE(progress.size(), 5U);
  EXPECT_EQ(progress[0]["method"], "window/workDoneProgress/create");
  EXPECT_EQ(progress[1]["params"]["value"]["kind"], "begin");
  // The categories are checked in their order, the percentage counting
  // those before (of 24).
  std::vector<json> reports;
  for (const json& report : progress) {
    if (report.value("method", "") == "$/progress" &&
        report["params"]["value"]["kind"] == "report") {
      reports.push_back(report["params"]["value"]);
    }
  }
  EXPECT_EQ(reports, (std::vector<json>{
                         {{"kind", "report"}, {"message", "Checking items..."}, {"percentage", 0}},
                         {{"kind", "report"}, {"message", "Checking npcs..."}, {"percentage", 4}},
                         {{"kind", "report"}, {"message", "Checking misc..."}, {"percentage", 16}},
                     }));

  // A header's hover names the copy kept.
  client.open(uriOf(first), "[Dagger]\n{\nNAME=a\n   \n}\n");
  const json hover = client.responseTo(
      client.request("textDocument/hover", documentAt(uriOf(first), 0, 2)))["result"];
  EXPECT_EQ(hover["contents"]["value"],
            "Filed under `DAGGER`\n\nThe copy kept is the one at line 1 of " + kept);
  EXPECT_EQ(client.diagnosticsFor(uriOf(first))["diagnostics"], json::array());

  // The command checks again; a mended file gets an empty list.
  data.tree.write("data/items/broken.dfn", "[A]\n{\n}\n");
  const int id =
      client.request("workspace/executeCommand", {{"command", "dfn.checkDataDirectory"}});
  EXPECT_EQ(client.responseTo(id), LspClient::nullResult(id));
  std::map<std::string, json> again;
  for (const json& message : client.skipped()) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") {
      const std::string uri = message["params"]["uri"];
      again[pathOf(uri)] = message["params"]["diagnostics"];
    }
  }
  while (!again.contains(broken) && !::testing::Test::HasFailure()) {
    again.merge(workspaceDiagnostics(client, 1));
  }
  EXPECT_EQ(again[broken], json::array());
  client.request("shutdown", nullptr);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait(), 0);
}

// A diagnostic as line, severity, code and message.
json brief(const json& diagnostic) {
  return {diagnostic["range"]["start"]["line"], diagnostic["severity"], diagnostic["code"],
          diagnostic["message"]};
}

std::vector<json> briefs(const json& diagnostics) {
  std::vector<json> all;
  for (const json& diagnostic : diagnostics) {
    all.push_back(brief(diagnostic));
  }
  return all;
}

json warning(int line, const char* code, const std::string& message) {
  return {line, 2, code, message};
}

// A closed file shows every warning of its own reading as dfncheck gives
// them, in the order of its lines, and the warnings of its category: a key
// filed again at both sections (but for the priority-listed winner), a file
// whose extension is ".dfn" but for its case, a priority name that matches
// no script file.
TEST(WorkspaceCheck, ClosedFilesGetEveryWarningOfTheirReadingAndOfTheCategory) {
  const DataTree data;
  const std::string own = data.tree.write(
      "data/misc/own.dfn",
      "[A]\n{\nOUTPUT=http://x\nNAME long sword\n  // note\n}\n[A] extra\n{ X=1\n}\n");
  // Under the item rule, a key one edit from a tag's name.
  const std::string typo = data.tree.write("data/items/typo.dfn", "[T]\n{\nNAEM=x\n}\n");
  const std::string upper = data.tree.write("data/items/Staves.DFN", "}\n");
  const std::string list = data.tree.write("data/items/priority.nfo", "nothere.dfn\nlast.dfn\n");
  const std::string first = data.tree.write("data/items/first.dfn", "[D]\n{\n}\n");
  const std::string last = data.tree.write("data/items/last.dfn", "[D]\n{\n}\n[D]\n{\n}\n");
  LspClient client;
  client.initialize({},
                    {{"rootUri", uriOf(data.data())}, {"initializationOptions", {{"jobs", 2}}}});
  std::map<std::string, json> published = workspaceDiagnostics(client, 5);

  // Its reading's warnings are those dfncheck gives of the file alone.
  const ProgramResult alone =
      runProgram(dfncheckPath(), {"--all", "--warnings", "--format=json", own});
  std::vector<json> dfncheck;
  std::istringstream lines(alone.out);
  for (std::string line; std::getline(lines, line);) {
    const json finding = json::parse(line);
    if (finding["code"] != "section-replaced") {
      dfncheck.push_back({finding["line"].get<int>() - 1, 2, finding["code"], finding["message"]});
    }
  }
  ASSERT_EQ(dfncheck.size(), 5U) << alone.out;
  const std::string in = " in file: " + own;
  const std::vector<json> expected = {
      warning(1, "section-replaced", "Section 'A' replaced by the one opened at line 7" + in),
      dfncheck[0],
      dfncheck[1],
      dfncheck[2],
      dfncheck[3],
      dfncheck[4],
      warning(7, "section-replaced", "Section 'A' replaces the one opened at line 1" + in)};
  EXPECT_EQ(briefs(published[own]), expected);

  EXPECT_EQ(briefs(published[typo]),
            (std::vector<json>{warning(2, "unknown-key",
                                       "Unknown key 'NAEM' loaded under no tag (did you mean "
                                       "NAME?)")}));
  EXPECT_EQ(published[upper],
            (json{{{"range", {{"start", at(0, 0)}, {"end", at(0, 0)}}},
                   {"severity", 2},
                   {"source", "dfncheck"},
                   {"code", "extension-not-read"},
                   {"message",
                    R"(File not read: its extension ".DFN" is not ".dfn" exactly (rename it to )"
                    R"(end in ".dfn"))"}}}));
  EXPECT_EQ(briefs(published[list]),
            (std::vector<json>{warning(0, "priority-name-unmatched",
                                       "Priority name 'nothere.dfn' matches no script file of the "
                                       "category, so nothing is read last for it")}));
  // The listed file replaces the other's copy without a word, but its own
  // copy is replaced within the listed file.
  EXPECT_FALSE(published.contains(first));
  const std::string inLast = " in file: " + last;
  EXPECT_EQ(briefs(published[last]),
            (std::vector<json>{warning(1, "section-replaced",
                                       "Section 'D' replaced by the one opened at line 4" + inLast),
                               warning(4, "section-replaced",
                                       "Section 'D' replaces the one opened at line 1" + inLast)}));
}

// The check reports the warnings the setting allows, from the run after a
// change on; a file whose warnings are all turned off gets an empty list.
TEST(WorkspaceCheck, ReportsTheWarningsOfTheSetting) {
  const DataTree data;
  const std::string blank = data.tree.write("data/misc/blank.dfn", "[M]\n{\n \n}\n[m]\n{\n}\n");
  const std::string list = data.tree.write("data/npc/priority.nfo", "nothere.dfn\n");
  LspClient client;
  client.initialize({}, {{"rootUri", uriOf(data.data())},
                         {"initializationOptions", {{"warnings", {"priority-name-unmatched"}}}}});
  std::map<std::string, json> published = workspaceDiagnostics(client, 1);
  EXPECT_FALSE(published.contains(blank));
  EXPECT_EQ(briefs(published[list]),
            (std::vector<json>{warning(0, "priority-name-unmatched",
                                       "Priority name 'nothere.dfn' matches no script file of the "
                                       "category, so nothing is read last for it")}));
  client.notify("workspace/didChangeConfiguration",
                {{"settings", {{"dfn", {{"warnings", {"blank-key"}}}}}}});
  published = workspaceDiagnostics(client, 2);
  EXPECT_EQ(published[list], json::array());
  EXPECT_EQ(briefs(published[blank]),
            (std::vector<json>{warning(2, "blank-key",
                                       "Line of blanks loaded as an entry with a blank key (remove "
                                       "the blanks, also those before a comment)")}));
}

// Three filings of one key: each replaced one names the next filing, each
// replacing one the filing before; the store keeps the last.
TEST(WorkspaceCheck, EachReplacedSectionNamesTheNextFilingOfItsKey) {
  const DataTree data;
  const std::string path =
      data.tree.write("data/npc/thrice.dfn", "[Guard]\n{\n}\n[GUARD]\n{\n}\n[guard]\n{\n}\n");
  LspClient client;
  client.initialize({}, {{"rootUri", uriOf(data.data())}});
  std::map<std::string, json> published = workspaceDiagnostics(client, 1);
  std::vector<std::string> messages;
  for (const json& diagnostic : published[path]) {
    messages.push_back(std::to_string(diagnostic["range"]["start"]["line"].get<int>()) + " " +
                       diagnostic["message"].get<std::string>());
  }
  const std::string in = " in file: " + path;
  EXPECT_EQ(messages,
            (std::vector<std::string>{"1 Section 'GUARD' replaced by the one opened at line 4" + in,
                                      "4 Section 'GUARD' replaces the one opened at line 1" + in,
                                      "4 Section 'GUARD' replaced by the one opened at line 7" + in,
                                      "7 Section 'GUARD' replaces the one opened at line 4" + in}));
  client.open(uriOf(path), "[Guard]\n{\n}\n");
  const json hover = client.responseTo(
      client.request("textDocument/hover", documentAt(uriOf(path), 0, 2)))["result"];
  EXPECT_EQ(hover["contents"]["value"],
            "Filed under `GUARD`\n\nThe copy kept is the one at line 6 of " + path);
}

// Two files of one category that file the same key: which one wins depends
// on the order the file system lists them, and both say so. The warnings of
// the category reach a document that is open, beside its own.
TEST(WorkspaceCheck, CategoryWarningsReachOpenDocumentsToo) {
  const DataTree data;
  const std::string x = data.tree.write("data/npc/x.dfn", "[Guard]\n{\n}\n");
  const std::string y = data.tree.write("data/npc/y.dfn", "\n[GUARD]\n{\n}\n");
  LspClient client;
  client.initialize({}, {{"rootUri", uriOf(data.data())}});
  client.open(uriOf(x), "[Guard]\n{\n}\n  \n");
  // Its own diagnostics (a line outside any section is no warning without
  // "="), and once the check has run, the check's joined with them; the
  // check may also run first.
  json open = client.diagnosticsFor(uriOf(x))["diagnostics"];
  while (open.empty()) {
    open = client.diagnosticsFor(uriOf(x))["diagnostics"];
  }
  std::map<std::string, json> published;
  for (const json& message : client.skipped()) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") {
      published[pathOf(message["params"]["uri"])] = message["params"]["diagnostics"];
    }
  }
  // The check may publish the document again (before and after it opens)
  // before it reaches y.
  while (!published.contains(y) && !::testing::Test::HasFailure()) {
    published.merge(workspaceDiagnostics(client, 1));
  }
  ASSERT_EQ(open.size(), 1U) << open.dump(1);
  ASSERT_EQ(published[y].size(), 1U) << published[y].dump(1);
  const bool xReplaced =
      open[0]["message"].get<std::string>().find("replaced by") != std::string::npos;
  const std::string xSide = xReplaced ? "replaced by the one opened at line 2 in file: " + y
                                      : "replaces the one opened at line 2 in file: " + y;
  const std::string ySide = xReplaced ? "replaces the one opened at line 1 in file: " + x
                                      : "replaced by the one opened at line 1 in file: " + x;
  EXPECT_EQ(open[0]["message"], "Section 'GUARD' " + xSide + kOrderOfListing);
  EXPECT_EQ(open[0]["range"], (json{{"start", at(1, 0)}, {"end", at(1, 1)}}));
  EXPECT_EQ(published[y][0]["message"], "Section 'GUARD' " + ySide + kOrderOfListing);
  // An edit keeps the category's warning, placed in the new text.
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", uriOf(x)}, {"version", 2}}},
                                           {"contentChanges", {{{"text", "\n[Guard]\n{\n}\n"}}}}});
  const json edited = client.diagnosticsFor(uriOf(x))["diagnostics"];
  ASSERT_EQ(edited.size(), 1U) << edited.dump(1);
  EXPECT_EQ(edited[0]["code"], "section-replaced");
}

}  // namespace
}  // namespace dfn::testing

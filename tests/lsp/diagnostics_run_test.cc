// dfnls run as a client runs it: the diagnostics of documents, compared with
// what dfncheck says of the same saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lsp/lsp_client.h"
#include "support/run_program.h"
#include "support/system_path.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

using nlohmann::json;

// The file URI of an absolute path; on Windows "file:///C:/a/b" for C:\a\b.
std::string uriOf(const std::string& path) { return fileUri(path); }

// `text` with the lines `lines` (from 0, at LF) emptied, their line ends kept.
std::string withLinesEmptied(const std::string& text, const std::vector<int>& lines) {
  std::string result;
  int line = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t feed = text.find('\n', at);
    const bool last = feed == std::string::npos;
    if (last) {
      feed = text.size();
    }
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
      result.append(text, at, feed - at);
    }
    if (last) {
      break;
    }
    result.push_back('\n');
    at = feed + 1;
    ++line;
  }
  return result;
}

// Initialization options that turn the warnings off, for the tests of faults.
const json kWithoutWarnings = {{"initializationOptions", {{"warnings", false}}}};

struct FaultCase {
  const char* name;
  std::string text;
  std::vector<std::string> codes;
};

std::vector<FaultCase> faultCases() {
  const std::string longLine(3000, 'x');
  return {
      {"clean", "[A]\n{\nNAME=a\n}\n", {}},
      {"header_in_section", "[A]\n{\n[B]\n}\n", {"header-in-section"}},
      {"header_after_header", "[A]\n[B]\n{\n}\n", {"header-in-section"}},
      {"invalid_header", "  [A // note\n", {"invalid-header"}},
      {"start_before_header", "{\n", {"start-before-header"}},
      {"end_before_header", "[A]\n}\n", {"end-before-header"}},
      {"line_too_long", "[A]\n{\n" + longLine + "\n}\n", {"line-too-long"}},
      {"end_of_input", "[A]\n{\nNAME=a\n", {"end-of-input-in-section"}},
      {"every_kind",
       "}\n{\n[A\n[B]\n{\n[C]\n" + longLine + "\nNAME=x\n}\n}\n[D]\n{\nX=1\r\n",
       {"end-before-header", "start-before-header", "invalid-header", "header-in-section",
        "line-too-long", "end-before-header", "end-of-input-in-section"}},
      {"crlf", "[A]\r\n{\r\n[B]\r\n}\r\n", {"header-in-section"}},
  };
}

class FaultDiagnostics : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultDiagnostics, AreDfncheckFaultsOneAfterTheOther) {
  const FaultCase& fault = GetParam();
  const TempTree tree;
  const std::string path = tree.write(std::string(fault.name) + ".dfn", fault.text);
  LspClient client;
  client.initialize({}, kWithoutWarnings);
  client.open(uriOf(path), fault.text, 3);
  const json published = client.diagnosticsFor(uriOf(path));
  EXPECT_EQ(published["version"], 3);
  const json& diagnostics = published["diagnostics"];
  ASSERT_EQ(diagnostics.size(), fault.codes.size()) << diagnostics.dump(1);
  std::vector<int> emptied;
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    const json& diagnostic = diagnostics[i];
    EXPECT_EQ(diagnostic["code"], fault.codes[i]);
    EXPECT_EQ(diagnostic["severity"], 1);
    EXPECT_EQ(diagnostic["source"], "dfncheck");
    // What dfncheck says once the lines of the faults before were emptied.
    tree.write("step.dfn", withLinesEmptied(fault.text, emptied));
    const std::string stepPath = tree.path("step.dfn");
    const ProgramResult checked = withLinuxLineEnds(runProgram(dfncheckPath(), {stepPath}));
    std::string expected = diagnostic["message"].get<std::string>();
    const std::size_t named = expected.rfind(path);
    ASSERT_NE(named, std::string::npos) << expected;
    expected.replace(named, path.size(), stepPath);
    EXPECT_EQ(checked, (ProgramResult{"", expected + "\n", 1})) << "diagnostic " << i;
    emptied.push_back(diagnostic["range"]["start"]["line"].get<int>());
  }
  const ProgramResult clean = withLinuxLineEnds(runProgram(dfncheckPath(), {path}));
  if (diagnostics.empty()) {
    EXPECT_EQ(clean.status, 0);
  } else {
    // The first diagnostic is exactly dfncheck's message on the saved file.
    EXPECT_EQ(clean.err, diagnostics[0]["message"].get<std::string>() + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, FaultDiagnostics, ::testing::ValuesIn(faultCases()),
                         [](const auto& test) { return std::string(test.param.name); });

json range(int startLine, int startCharacter, int endLine, int endCharacter) {
  return {{"start", {{"line", startLine}, {"character", startCharacter}}},
          {"end", {{"line", endLine}, {"character", endCharacter}}}};
}

TEST(DiagnosticRanges, CoverTheLineInUtf16UnitsByDefault) {
  LspClient client;
  const json result = client.initialize();
  EXPECT_EQ(result["capabilities"]["positionEncoding"], "utf-16");
  // é is one UTF-16 unit and two bytes, the emoji two units and four bytes.
  client.open("file:///tmp/ranges.dfn",
              "[A]\n{\n  [\xC3\xA9p\xC3\xA9\x65] \xF0\x9F\x98\x80\n}\n{\nX\n");
  const json diagnostics = client.diagnosticsFor("file:///tmp/ranges.dfn")["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 2U);
  EXPECT_EQ(diagnostics[0]["range"], range(2, 0, 2, 11));
  EXPECT_EQ(diagnostics[0]["message"],
            "Section header found while in section or after sectionheader 'A' at line 2 in file: " +
                systemPath("/tmp/ranges.dfn").substr(kUnderWine ? 2 : 0));  // no drive on Windows
  EXPECT_EQ(diagnostics[1]["range"], range(4, 0, 4, 1));
  EXPECT_EQ(diagnostics[1]["code"], "start-before-header");
}

TEST(DiagnosticRanges, CountBytesWhenTheClientOffersUtf8) {
  LspClient client;
  const json result =
      client.initialize({{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}});
  EXPECT_EQ(result["capabilities"]["positionEncoding"], "utf-8");
  client.open("file:///tmp/ranges.dfn", "[A]\n{\n  [\xC3\xA9p\xC3\xA9\x65] \xF0\x9F\x98\x80\n");
  const json diagnostics = client.diagnosticsFor("file:///tmp/ranges.dfn")["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 2U);
  EXPECT_EQ(diagnostics[0]["range"], range(2, 0, 2, 15));
  EXPECT_EQ(diagnostics[1]["range"], range(1, 0, 3, 0));
}

TEST(DiagnosticRanges, EndOfInputRunsFromTheOpenBraceToTheEnd) {
  LspClient client;
  client.initialize();
  client.open("untitled:a", "[A]\n{\nX=\xC3\xA9");
  const json diagnostics = client.diagnosticsFor("untitled:a")["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1U);
  EXPECT_EQ(diagnostics[0]["range"], range(1, 0, 2, 3));
  // A document that is not a file is named by its URI.
  EXPECT_EQ(diagnostics[0]["message"], "End of file before closing section found: untitled:a");
}

TEST(DiagnosticRanges, LoneCarriageReturnsEndLinesForTheClient) {
  LspClient client;
  client.initialize({}, kWithoutWarnings);
  // The checker's line 1 is "{\r[B]": the client sees "{" and "[B]".
  client.open("untitled:cr", "[A]\n{\r[B]\n}\n[C]\n}\n");
  const json diagnostics = client.diagnosticsFor("untitled:cr")["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1U);
  EXPECT_EQ(diagnostics[0]["code"], "end-before-header");
  EXPECT_EQ(diagnostics[0]["range"], range(5, 0, 5, 1));
}

// A line of blanks only inside a section is no fault, but the server loads
// it as an entry whose key is those blanks: a warning says so, where the
// reading meets it, between the faults. Outside a section such a line is
// skipped.
TEST(DiagnosticWarnings, MarkLinesOfBlanksLoadedAsEntries) {
  LspClient client;
  client.initialize();
  client.open("untitled:blanks",
              "  \n[A]\n{\n   \nNAME=a\n\t// indented comment\n}\n[B]\n{\n \n}\n}\n");
  const json diagnostics = client.diagnosticsFor("untitled:blanks")["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 4U) << diagnostics.dump(1);
  const struct {
    int line;
    int width;
  } blanks[] = {{3, 3}, {5, 20}, {9, 1}};
  for (std::size_t i = 0; i < std::size(blanks); ++i) {
    EXPECT_EQ(diagnostics[i],
              (json{{"range", range(blanks[i].line, 0, blanks[i].line, blanks[i].width)},
                    {"severity", 2},
                    {"source", "dfncheck"},
                    {"code", "blank-key"},
                    {"message",
                     "Line of blanks loaded as an entry with a blank key (remove the blanks, also "
                     "those before a comment)"}}));
  }
  EXPECT_EQ(diagnostics[3]["code"], "end-before-header");
  EXPECT_EQ(diagnostics[3]["severity"], 1);
}

TEST(DocumentSync, IncrementalEditsInUtf16Units) {
  LspClient client;
  client.initialize({}, kWithoutWarnings);
  const std::string uri = "untitled:edits";
  client.open(uri, "[\xC3\xA9\xF0\x9F\x98\x80]\n{\nNAME=a\n}\n");
  EXPECT_EQ(client.diagnosticsFor(uri)["diagnostics"], json::array());
  // Replace "]" (after é and the emoji: character 4 in UTF-16) with "".
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 2}}},
                 {"contentChanges", {{{"range", range(0, 4, 0, 5)}, {"text", ""}}}}});
  json published = client.diagnosticsFor(uri);
  EXPECT_EQ(published["version"], 2);
  ASSERT_EQ(published["diagnostics"].size(), 3U);
  EXPECT_EQ(published["diagnostics"][0]["message"],
            "Invalid header found at line: 0 in file: untitled:edits header was: "
            "[\xC3\xA9\xF0\x9F\x98\x80");
  // Two changes in one notification, the second with a range that takes the
  // final newline and runs past the last line, as Neovim sends them.
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 3}}},
                 {"contentChanges",
                  {{{"range", range(0, 4, 0, 4)}, {"text", "]"}},
                   {{"range", range(3, 0, 4, 0)}, {"text", "}\n[B]\n{\n"}}}}});
  published = client.diagnosticsFor(uri);
  ASSERT_EQ(published["diagnostics"].size(), 1U) << published.dump(1);
  EXPECT_EQ(published["diagnostics"][0]["code"], "end-of-input-in-section");
  EXPECT_EQ(published["diagnostics"][0]["range"], range(5, 0, 6, 0));
  // A whole-text change.
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 4}}},
                                           {"contentChanges", {{{"text", "}\n"}}}}});
  published = client.diagnosticsFor(uri);
  EXPECT_EQ(published["version"], 4);
  EXPECT_EQ(published["diagnostics"][0]["code"], "end-before-header");
}

TEST(DocumentSync, CloseLeavesNoDiagnosticsBehind) {
  LspClient client;
  client.initialize();
  client.open("untitled:closed", "}\n");
  EXPECT_EQ(client.diagnosticsFor("untitled:closed")["diagnostics"].size(), 1U);
  client.notify("textDocument/didClose", {{"textDocument", {{"uri", "untitled:closed"}}}});
  EXPECT_EQ(client.diagnosticsFor("untitled:closed")["diagnostics"], json::array());
}

// On save the file's bytes are checked: what dfncheck says of it, whatever
// the editor holds.
TEST(DocumentSync, SaveChecksTheFilesBytes) {
  const TempTree tree;
  // 1500 Latin-1 bytes make a line dfncheck reads whole; as UTF-8 they are
  // 3000 bytes, over the line limit.
  const std::string latin(1500, '\xE9');
  std::string utf8;
  for (int i = 0; i < 1500; ++i) {
    utf8 += "\xC3\xA9";
  }
  const std::string path = tree.write("latin.dfn", "[A]\n{\nX=" + latin + "\n}\n");
  LspClient client;
  client.initialize();
  client.open(uriOf(path), "[A]\n{\nX=" + utf8 + "\n}\n");
  json diagnostics = client.diagnosticsFor(uriOf(path))["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1U);
  EXPECT_EQ(diagnostics[0]["code"], "line-too-long");
  client.notify("textDocument/didSave", {{"textDocument", {{"uri", uriOf(path)}}}});
  EXPECT_EQ(client.diagnosticsFor(uriOf(path))["diagnostics"], json::array());
  EXPECT_EQ(runProgram(dfncheckPath(), {path}).status, 0);
  tree.write("latin.dfn", "}\n");
  client.notify("textDocument/didSave", {{"textDocument", {{"uri", uriOf(path)}}}});
  diagnostics = client.diagnosticsFor(uriOf(path))["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1U);
  EXPECT_EQ(diagnostics[0]["message"].get<std::string>() + "\n",
            withLinuxLineEnds(runProgram(dfncheckPath(), {path})).err);
}

TEST(DocumentSync, FileUrisArePercentDecoded) {
  const TempTree tree;
  const std::string path = tree.write("a b%.dfn", "}\n");
  LspClient client;
  client.initialize();
  const std::string uri = uriOf(tree.root()) + "/a%20b%25.dfn";
  client.open(uri, "}\n");
  const json diagnostics = client.diagnosticsFor(uri)["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1U);
  EXPECT_EQ(diagnostics[0]["message"].get<std::string>() + "\n",
            withLinuxLineEnds(runProgram(dfncheckPath(), {path})).err);
}

}  // namespace
}  // namespace dfn::testing

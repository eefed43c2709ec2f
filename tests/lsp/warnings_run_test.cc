// dfnls's warnings, run as a client runs it: each code where a document
// shows it, the setting dfn.warnings, and the warnings of a file's bytes,
// which an editor drops or decodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/lsp_client.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

using nlohmann::json;

// A diagnostic as line, severity, code and message.
json brief(const json& diagnostic) {
  return {diagnostic["range"]["start"]["line"], diagnostic["severity"], diagnostic["code"],
          diagnostic["message"]};
}

// A list of briefs, as a vector: a braced list of one json would be read
// as a copy by one compiler and as an array by another.
using Briefs = std::vector<json>;

Briefs briefs(const json& diagnostics) {
  Briefs all;
  for (const json& diagnostic : diagnostics) {
    all.push_back(brief(diagnostic));
  }
  return all;
}

json warning(int line, const char* code, const std::string& message) {
  return {line, 2, code, message};
}

const char* const kTextAfterHeader =
    R"(Text after the header's "]" ignored (make it a comment with "//"))";

struct WarningCase {
  const char* name;
  std::string text;
  Briefs expected;
};

std::vector<WarningCase> warningCases() {
  return {
      {"section_dropped",
       "[A]\n{\nX=1\n{\n}\n",
       {warning(3, "section-dropped",
                "Section 'A' opened at line 1 dropped with its entries by a second \"{\" (end it "
                "with \"}\" first)")}},
      {"header_not_opened",
       "[A]\n",
       {warning(0, "header-not-opened",
                "Header 'A' not loaded: the file ends before its \"{\" (open the section or "
                "remove it)")}},
      {"line_outside_section",
       "X=1\nnote\n[A]\n{\n}\n",
       {warning(0, "line-outside-section",
                "Line outside any section ignored (entries go between a section's \"{\" and "
                "\"}\")")}},
      {"text_after_brace",
       "[A]\n{ X=1\n} // end\n",
       {warning(1, "text-after-brace", "Text after \"{\" ignored (put it on a line of its own)")}},
      {"text_after_header",
       "[A] extra\n{\n}\n",
       {warning(0, "text-after-header", kTextAfterHeader)}},
      {"empty_header",
       "[]\n{\n}\n",
       {warning(0, "empty-header",
                "Empty header: the section is filed under the empty name (write its name between "
                "the brackets)")}},
      {"no_equals",
       "[A]\n{\nNAME long sword\n}\n",
       {warning(2, "no-equals",
                "Line without \"=\" loaded as the key 'NAME long sword' with an empty value (write "
                "key=value)")}},
      {"comment_in_value",
       "[A]\n{\nOUTPUT=http://example.org\nID=0x1F//dagger\nNAME=a //x\n}\n",
       {warning(2, "comment-in-value",
                "Value cut at \"//\", which starts a comment even inside a value: loaded as "
                "'http:'")}},
      {"nul_byte",
       std::string("[A]\n{\nX=1\0rest\nY=\0\n}\n", 20),
       {warning(2, "nul-byte", "NUL byte: the rest of the line is not read (2 lines hold one)")}},
      {"end_of_file_byte",
       "[A]\n{\n}\n\x1AX=1\n",
       {warning(3, "end-of-file-byte",
                "Ctrl-Z byte ends the reading: the text after it is not read (remove the "
                "byte)")}},
      // Both ends of a key filed again in one document.
      {"section_replaced",
       "[A]\n{\n}\n[a]\n{\n}\n",
       {warning(1, "section-replaced",
                "Section 'A' replaced by the one opened at line 4 in file: untitled:w"),
        warning(4, "section-replaced",
                "Section 'A' replaces the one opened at line 1 in file: untitled:w")}},
      // Between the faults, in the order met.
      {"between_faults",
       "}\n[A] x\n{\n[B]\n",
       {{0, 1, "end-before-header",
         "Section end found before section header at line: 0 in file: untitled:w"},
        warning(1, "text-after-header", kTextAfterHeader),
        {3, 1, "header-in-section",
         "Section header found while in section or after sectionheader 'A' at line 3 in file: "
         "untitled:w"},
        {2, 1, "end-of-input-in-section", "End of file before closing section found: untitled:w"}}},
  };
}

class DocumentWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(DocumentWarnings, ArePublishedWithSeverityWarningAndTheirCode) {
  const WarningCase& given = GetParam();
  LspClient client;
  client.initialize();
  client.open("untitled:w", given.text);
  const json diagnostics = client.diagnosticsFor("untitled:w")["diagnostics"];
  EXPECT_EQ(briefs(diagnostics), given.expected) << diagnostics.dump(1);
  for (const json& diagnostic : diagnostics) {
    EXPECT_EQ(diagnostic["source"], "dfncheck");
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, DocumentWarnings, ::testing::ValuesIn(warningCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// A data directory's items folder: its documents are read under the item
// rule, which alone looks keys up and drops entries without a value.
TEST(DocumentWarnings, UnderTheItemRule) {
  TempTree tree;
  tree.makeDirectory("data/npc");
  const std::string text = "[Dagger]\n{\nNAMEE=dagger\nWEIGHT=\nNAM=x\nID=0x1F\n}\n";
  const std::string path = tree.write("data/items/dagger.dfn", text);
  LspClient client;
  client.initialize();
  client.open(fileUri(path), text);
  EXPECT_EQ(briefs(client.diagnosticsFor(fileUri(path))["diagnostics"]),
            (Briefs{warning(2, "unknown-key",
                            "Unknown key 'NAMEE' loaded under no tag (did you mean NAME?)"),
                    warning(3, "entry-dropped",
                            "Entry 'WEIGHT' without a value not loaded (in this category only flag "
                            "keys load without one)")}));
}

TEST(WarningSetting, FalseTurnsThemOffAndAListLimitsThem) {
  const std::string text = "[A] x\n{\n   \n}\n[B]\n";
  LspClient off;
  off.initialize({}, {{"initializationOptions", {{"warnings", false}}}});
  off.open("untitled:s", text);
  EXPECT_EQ(off.diagnosticsFor("untitled:s")["diagnostics"], json::array());

  LspClient some;
  some.initialize({}, {{"initializationOptions",
                        {{"warnings", {"blank-key", "header-not-opened", "no-such-code"}}}}});
  some.open("untitled:s", text);
  json codes = json::array();
  const json published = some.diagnosticsFor("untitled:s");
  for (const json& diagnostic : published["diagnostics"]) {
    codes.push_back(diagnostic["code"]);
  }
  EXPECT_EQ(codes, (json{"blank-key", "header-not-opened"}));
  const int id = some.request("shutdown", nullptr);
  EXPECT_EQ(some.responseTo(id), LspClient::nullResult(id));
  EXPECT_EQ(some.log(), "dfnls: dfn.warnings: no warning has the code no-such-code\n");
}

TEST(WarningSetting, ChangesWithTheConfigurationAndPublishesAgain) {
  LspClient client;
  client.initialize();
  client.open("untitled:c", "[A]\n{\n   \n}\n", 4);
  EXPECT_EQ(client.diagnosticsFor("untitled:c")["diagnostics"].size(), 1U);
  client.notify("workspace/didChangeConfiguration",
                {{"settings", {{"dfn", {{"warnings", false}}}}}});
  json published = client.diagnosticsFor("untitled:c");
  EXPECT_EQ(published["version"], 4);
  EXPECT_EQ(published["diagnostics"], json::array());
  client.notify("workspace/didChangeConfiguration",
                {{"settings", {{"dfn", {{"warnings", {"blank-key"}}}}}}});
  EXPECT_EQ(
      briefs(client.diagnosticsFor("untitled:c")["diagnostics"]),
      (Briefs{warning(2, "blank-key",
                      "Line of blanks loaded as an entry with a blank key (remove the blanks, "
                      "also those before a comment)")}));
  // Settings of others, and a value of the wrong kind, change nothing.
  client.notify("workspace/didChangeConfiguration", {{"settings", {{"other", 1}}}});
  client.notify("workspace/didChangeConfiguration",
                {{"settings", {{"dfn", {{"warnings", "yes"}}}}}});
  const int id = client.request("shutdown", nullptr);
  EXPECT_EQ(client.responseTo(id), LspClient::nullResult(id));
  EXPECT_EQ(client.skipped(), std::vector<json>{});
  EXPECT_EQ(client.log(),
            "dfnls: dfn.warnings is neither true, false nor a list of warning codes; kept as it "
            "was\n");
}

// The editor drops a byte order mark: the server reads the file's bytes at
// open and at save, and at save takes the faults from them too, as dfncheck
// finds them.
TEST(FileBytes, AByteOrderMarkIsSeenAtOpenAndItsFaultAtSave) {
  const TempTree tree;
  const std::string path = tree.write("bom.dfn", "\xEF\xBB\xBF[A]\n{\n}\n");
  LspClient client;
  client.initialize();
  client.open(fileUri(path), "[A]\n{\n}\n");
  const std::string bom =
      "Byte order mark read as text of line 0, so a header there is no header (save the file "
      "without it)";
  EXPECT_EQ(briefs(client.diagnosticsFor(fileUri(path))["diagnostics"]),
            (Briefs{warning(0, "byte-order-mark", bom)}));
  // An edit keeps the bytes' warning.
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", fileUri(path)}, {"version", 2}}},
                 {"contentChanges", {{{"text", "[A]\n{\n}\n[B]\n"}}}}});
  EXPECT_EQ(briefs(client.diagnosticsFor(fileUri(path))["diagnostics"]),
            (Briefs{warning(0, "byte-order-mark", bom),
                    warning(3, "header-not-opened",
                            "Header 'B' not loaded: the file ends before its \"{\" (open the "
                            "section or remove it)")}));
  client.notify("textDocument/didSave", {{"textDocument", {{"uri", fileUri(path)}}}});
  const json saved = client.diagnosticsFor(fileUri(path))["diagnostics"];
  ASSERT_EQ(saved.size(), 3U) << saved.dump(1);
  EXPECT_EQ(brief(saved[0]), warning(0, "byte-order-mark", bom));
  EXPECT_EQ(saved[1]["code"], "start-before-header");
  EXPECT_EQ(saved[1]["message"].get<std::string>() + "\n",
            withLinuxLineEnds(runProgram(dfncheckPath(), {path})).err);
  EXPECT_EQ(saved[2]["code"], "end-before-header");
}

// A NUL byte and a Ctrl-Z that the editor's text does not hold.
TEST(FileBytes, ANulByteAndAnEndOfFileByteAreSeenAtOpen) {
  const TempTree tree;
  const std::string path =
      tree.write("bytes.dfn", std::string("[A]\n{\nX=1\0junk\n}\n\x1A\n[B]\n", 23));
  LspClient client;
  client.initialize();
  client.open(fileUri(path), "[A]\n{\nX=1\n}\n");
  EXPECT_EQ(
      briefs(client.diagnosticsFor(fileUri(path))["diagnostics"]),
      (Briefs{
          warning(2, "nul-byte", "NUL byte: the rest of the line is not read (1 line holds one)"),
          warning(4, "end-of-file-byte",
                  "Ctrl-Z byte ends the reading: the text after it is not read (remove the "
                  "byte)")}));
}

// The setting limits the warnings of the bytes too.
TEST(FileBytes, FollowTheSetting) {
  const TempTree tree;
  const std::string path = tree.write("bom.dfn", "\xEF\xBB\xBF[A]\n{\n}\n[B]\n");
  LspClient client;
  client.initialize({}, {{"initializationOptions", {{"warnings", {"header-not-opened"}}}}});
  client.open(fileUri(path), "[A]\n{\n}\n[B]\n");
  const json diagnostics = client.diagnosticsFor(fileUri(path))["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1U) << diagnostics.dump(1);
  EXPECT_EQ(diagnostics[0]["code"], "header-not-opened");
}

// A UTF-16 file, which the editor decodes: its only warning is utf-16, and
// nothing of the decoded text is checked.
TEST(FileBytes, AUtf16FileHasOnlyItsOwnWarning) {
  const TempTree tree;
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("[A]\r\n{\r\n   \r\n}\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  const std::string path = tree.write("wide.dfn", utf16);
  LspClient client;
  client.initialize();
  client.open(fileUri(path), "[A]\r\n{\r\n   \r\n}\r\n");
  // The file has no fault for dfncheck either; the editor's text would have
  // a blank-key warning.
  EXPECT_EQ(
      briefs(client.diagnosticsFor(fileUri(path))["diagnostics"]),
      (Briefs{warning(0, "utf-16",
                      "UTF-16 file read byte by byte: nothing in it loads as written (save it "
                      "as UTF-8 without a byte order mark)")}));
  EXPECT_EQ(runProgram(dfncheckPath(), {path}).status, 0);
}

}  // namespace
}  // namespace dfn::testing

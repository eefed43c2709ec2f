// dfnls's quick fixes of warnings, run as a client runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/lsp_client.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

using nlohmann::json;

json at(int line, int character) { return {{"line", line}, {"character", character}}; }

struct FixCase {
  const char* name;
  bool itemRule;  // a document of a data directory's items folder
  std::string text;
  int line;
  const char* code;
  const char* title;  // nullptr: no fix is offered
  json range;
  std::string newText;
};

std::vector<FixCase> fixCases() {
  const auto line = [](int number, int width) {
    return json{{"start", at(number, 0)}, {"end", at(number, width)}};
  };
  return {
      {"unknown_key", true, "[Dagger]\n{\nNAMEE=dagger\n}\n", 2, "unknown-key",
       "Replace 'NAMEE' with NAME", line(2, 12), "NAME=dagger"},
      {"unknown_key_with_blanks", true, "[Dagger]\n{\n  weigth = 5\n}\n", 2, "unknown-key",
       "Replace 'weigth' with WEIGHT", line(2, 12), "  WEIGHT = 5"},
      {"text_after_open_brace", false, "[A]\n{ NAME=a\n}\n", 1, "text-after-brace",
       "Move the text after \"{\" onto a line below it", line(1, 8), "{\nNAME=a"},
      {"text_after_close_brace", false, "[A]\n{\n}NAME=a // last\n", 2, "text-after-brace",
       "Move the text after \"}\" onto a line above it", line(2, 15), "NAME=a // last\n}"},
      {"crlf", false, "[A]\r\n{ NAME=a\r\n}\r\n", 1, "text-after-brace",
       "Move the text after \"{\" onto a line below it", line(1, 8), "{\r\nNAME=a"},
      {"text_after_header", false, "[Item]extra\n{\n}\n", 0, "text-after-header",
       "Make the text after the header a comment", line(0, 11), "[Item] // extra"},
      {"no_equals", false, "[A]\n{\n\tNAME  long sword\n}\n", 2, "no-equals",
       "Write \"=\" after 'NAME'", line(2, 17), "\tNAME=long sword"},
      {"blank_key_comment", false, "[A]\n{\n  \t// note\n}\n", 2, "blank-key", "Delete the blanks",
       line(2, 10), "// note"},
      {"blank_key_blanks", false, "[A]\n{\n   \n}\n", 2, "blank-key", "Delete the blanks",
       line(2, 3), ""},
      // Moved onto a line of its own, "foo" would load without "=": no fix.
      {"would_warn_again", false, "[A]\n{ foo\n}\n", 1, "text-after-brace", nullptr, {}, ""},
  };
}

class QuickFixes : public ::testing::TestWithParam<FixCase> {};

TEST_P(QuickFixes, EditTheLineOfTheWarning) {
  const FixCase& fix = GetParam();
  TempTree tree;
  tree.makeDirectory("data/npc");
  const std::string uri =
      fix.itemRule ? fileUri(tree.write("data/items/fix.dfn", fix.text)) : "untitled:fix";
  LspClient client;
  client.initialize();
  client.open(uri, fix.text);
  const json diagnostics = client.diagnosticsFor(uri)["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1U) << diagnostics.dump(1);
  EXPECT_EQ(diagnostics[0]["code"], fix.code);
  const json actions = client.responseTo(client.request(
      "textDocument/codeAction", {{"textDocument", {{"uri", uri}}},
                                  {"range", {{"start", at(fix.line, 0)}, {"end", at(fix.line, 0)}}},
                                  {"context", {{"diagnostics", diagnostics}}}}))["result"];
  if (fix.title == nullptr) {
    EXPECT_EQ(actions, json::array());
    return;
  }
  EXPECT_EQ(actions,
            (json{{{"title", fix.title},
                   {"kind", "quickfix"},
                   {"diagnostics", diagnostics},
                   {"isPreferred", true},
                   {"edit",
                    {{"changes", {{uri, {{{"range", fix.range}, {"newText", fix.newText}}}}}}}}}}));
}

INSTANTIATE_TEST_SUITE_P(Warnings, QuickFixes, ::testing::ValuesIn(fixCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(QuickFixes, OnlyOnTheLinesAskedAboutAndOnlyWhenQuickFixesAreAskedFor) {
  LspClient client;
  const json capabilities = client.initialize()["capabilities"];
  EXPECT_EQ(capabilities["codeActionProvider"], (json{{"codeActionKinds", {"quickfix"}}}));
  client.open("untitled:q", "[A] x\n{\n   \n}\n");
  const auto actions = [&](int first, int last, json only) {
    json context = {{"diagnostics", json::array()}};
    if (!only.is_null()) {
      context["only"] = std::move(only);
    }
    const json result = client.responseTo(client.request(
        "textDocument/codeAction", {{"textDocument", {{"uri", "untitled:q"}}},
                                    {"range", {{"start", at(first, 0)}, {"end", at(last, 0)}}},
                                    {"context", context}}))["result"];
    json titles = json::array();
    for (const json& action : result) {
      titles.push_back(action["title"]);
    }
    return titles;
  };
  EXPECT_EQ(actions(0, 3, nullptr),
            (json{"Make the text after the header a comment", "Delete the blanks"}));
  EXPECT_EQ(actions(1, 3, nullptr), (json{"Delete the blanks"}));
  EXPECT_EQ(actions(1, 1, nullptr), json::array());
  EXPECT_EQ(actions(0, 3, {"quickfix"}).size(), 2U);
  EXPECT_EQ(actions(0, 3, {"refactor"}), json::array());
}

}  // namespace
}  // namespace dfn::testing

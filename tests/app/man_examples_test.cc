// The EXAMPLES of dfncheck's manual page, run as they are shown, on the
// files the page names: every line an example shows is what it writes,
// standard output and standard error together, and nothing more.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/categories.h"
#include "docs/transcript.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

// The text of `page` from ".SH EXAMPLES" to the next section.
std::string examplesSection(const std::string& page) {
  const std::size_t start = page.find("\n.SH EXAMPLES\n");
  if (start == std::string::npos) {
    return {};
  }
  const std::size_t end = page.find("\n.SH ", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// `line` of an example as the reader sees it: the escapes of the page's
// examples replaced by their characters.
std::string shown(std::string_view line) {
  const std::pair<std::string_view, std::string_view> escapes[] = {
      {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\e", "\\"}, {"\\&", ""}};
  std::string text;
  for (std::size_t at = 0; at < line.size();) {
    bool replaced = false;
    for (const auto& [escape, character] : escapes) {
      if (line.substr(at).starts_with(escape)) {
        text += character;
        at += escape.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      text += line[at++];
    }
  }
  return text;
}

// The page's examples (the lines between .EX and .EE) as runnable blocks.
std::vector<TranscriptBlock> examples(const std::string& page) {
  const std::string section = examplesSection(page);
  std::string markdown;
  bool inside = false;
  std::size_t begin = 0;
  while (begin < section.size()) {
    const std::size_t end = section.find('\n', begin);
    const std::string_view line = std::string_view(section).substr(begin, end - begin);
    begin = end == std::string::npos ? section.size() : end + 1;
    if (line == ".EX") {
      markdown += "```console test\n";
      inside = true;
    } else if (line == ".EE") {
      markdown += "```\n";
      inside = false;
    } else if (inside) {
      markdown += shown(line) + "\n";
    }
  }
  return parseTranscripts(markdown, "man/dfncheck.1");
}

// The files the examples name: a clean items/weapons.dfn of four sections
// with a value cut at "//" on line 6, npc/guards.dfn with a brace on line
// 12 before any header, and a data directory whose third category ends a
// file inside a section.
void plantTheExamplesFiles(const TempTree& tree) {
  tree.write("items/weapons.dfn",
             "[Dagger]\n{\nNAME=dagger\n}\n[Sword]\n{\nOUTPUT=http://example.org\n}\n"
             "[Axe]\n{\n}\n[Bow]\n{\n}\n");
  tree.write("npc/guards.dfn",
             "// Guards of the town\n[Guard]\n{\nNAME=a guard\n}\n\n[Captain]\n{\n"
             "NAME=the captain\n}\n\n// the sergeant's header is missing\n{\n"
             "NAME=the sergeant\n}\n");
  for (const Category& category : categories()) {
    tree.makeDirectory("data/" + std::string(category.folder));
  }
  tree.write("data/items/weapons.dfn", "[Dagger]\n{\nNAME=dagger\n}\n");
  tree.write("data/create/tools.dfn", "[Hammer]\n{\nNAME=hammer\n");
  tree.write("data/menus/main.dfn", "[Main]\n{\nNAME=main\n}\n");
}

TEST(ManPageExamples, WriteEveryLineTheyShow) {
  const std::vector<TranscriptBlock> blocks =
      examples(readFile(std::string(DFN_SOURCE_DIR) + "/man/dfncheck.1"));
  ASSERT_GE(blocks.size(), 5U);
  const TempTree tree;
  plantTheExamplesFiles(tree);
  RunOptions options;
  options.workingDirectory = tree.root();
  const std::string programs = std::filesystem::path(dfncheckPath()).parent_path().string();
  options.environment = {{"PATH", programs + ":/usr/bin:/bin"}, {"LC_ALL", "C"}};
  for (const TranscriptBlock& block : blocks) {
    const std::string script = tree.write("script.sh", transcriptScript(block));
    const ProgramResult result =
        runProgram("/bin/bash", {"--noprofile", "--norc", script}, options);
    const std::vector<CommandOutcome> outcomes = splitOutcomes(result.out);
    ASSERT_EQ(outcomes.size(), block.commands.size()) << result.out << result.err;
    for (std::size_t index = 0; index < outcomes.size(); ++index) {
      const std::string next =
          index + 1 < block.commands.size() ? block.commands[index + 1].command : "";
      EXPECT_EQ(judgeCommand(block.commands[index], outcomes[index], next), "")
          << block.commands[index].command;
    }
  }
}

}  // namespace
}  // namespace dfn::testing

/*
 * Takes the transcript code through its stages: parsing, the errors for broken blocks, the
 * generated script and the judgement of each command. The parser and the judge get texts held in
 * memory. The script test runs bash for real and feeds what it wrote to splitOutcomes, which shows
 * that both agree on the separator.
 */
#include "docs/transcript.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

// In the last example, "```console test" closes the sh block, as a line that begins with a fence
// does, and opens nothing. The final fence then begins another plain block, which may stay open to
// the end without an error.
TEST(Transcripts, OnlyConsoleTestBlocksAreRunnable) {
  const std::string guide =
      "Text\n"
      "```console test\n"
      "$ dfncheck a.dfn\n"
      "No syntax errors detected in a.dfn\n"
      "$ printf 'x \\\n"
      "y\\n'\n"
      "x y\n"
      "$ true\n"
      "```\n"
      "```console\n"
      "$ not run\n"
      "```\n"
      "```sh\n"
      "```console test\n"
      "```\n";
  const std::vector<TranscriptBlock> blocks = parseTranscripts(guide, "g.md");
  ASSERT_EQ(blocks.size(), 1U);
  EXPECT_EQ(blocks[0].line, 1);
  ASSERT_EQ(blocks[0].commands.size(), 3U);
  EXPECT_EQ(blocks[0].commands[0].line, 2);
  EXPECT_EQ(blocks[0].commands[0].command, "dfncheck a.dfn");
  EXPECT_EQ(blocks[0].commands[0].expected, "No syntax errors detected in a.dfn\n");
  EXPECT_EQ(blocks[0].commands[1].command, "printf 'x \\\ny\\n'");
  EXPECT_EQ(blocks[0].commands[1].expected, "x y\n");
  EXPECT_EQ(blocks[0].commands[2].expected, "");
}

TEST(Transcripts, ABrokenBlockIsAnErrorNamingItsLine) {
  struct Case {
    std::string guide;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"\n```console test\noutput\n```\n",
       "g.md:3: output before the first command (a command begins with \"$ \")"},
      {"```console test\n```\n", "g.md:1: a runnable block without a command"},
      {"```console test\n$ true\n", "g.md:1: the block is not closed"},
      {"```console test\n$ a \\\n```\n", "g.md:2: the command goes on after the end of the block"},
  };
  for (const Case& test : cases) {
    try {
      parseTranscripts(test.guide, "g.md");
      // Without this, a guide that parses without an error would pass unnoticed.
      ADD_FAILURE() << "no error for " << test.guide;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), test.message);
    }
  }
}

TEST(Transcripts, AScriptRunsEachCommandAndKeepsItsStatusForTheNext) {
  // The expected outputs are empty because this test does not call judgeCommand.
  const TranscriptBlock block{
      0,
      {{1, "echo out; echo err >&2", ""}, {2, "false", ""}, {3, "echo $?", ""}, {4, "cd /", ""}}};
  const TempTree tree;
  const std::string script = tree.write("script.sh", transcriptScript(block));
  const ProgramResult result = runProgram("/bin/bash", {"--noprofile", "--norc", script});
  // The script joins standard error to standard output, so "err" is found in the first outcome
  // instead.
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  const std::vector<CommandOutcome> outcomes = splitOutcomes(result.out);
  ASSERT_EQ(outcomes.size(), 4U);
  EXPECT_EQ(outcomes[0].output, "out\nerr\n");
  EXPECT_EQ(outcomes[1].status, 1);
  // The echo prints the 1 that `false` left, and its own status is 0.
  EXPECT_EQ(outcomes[2].output, "1\n");
  EXPECT_EQ(outcomes[2].status, 0);
}

TEST(Transcripts, ACommandFailsOnOtherOutputOrOnAStatusNotShown) {
  // The blank before the LF is part of the expected output. The case that differs in this blank
  // alone shows why the report puts quotes around lines.
  const TranscriptCommand command{0, "dfncheck x", "No syntax errors detected \n"};
  EXPECT_EQ(judgeCommand(command, {"No syntax errors detected \n", 0}, ""), "");
  EXPECT_EQ(judgeCommand(command, {"No syntax errors detected \n", 1}, "echo $?"), "");
  EXPECT_EQ(judgeCommand(command, {"No syntax errors detected\n", 0}, ""),
            "$ dfncheck x\n  the guide shows:\n    \"No syntax errors detected \"\n"
            "  it writes:\n    \"No syntax errors detected\"\n");
  EXPECT_EQ(
      judgeCommand(command, {"No syntax errors detected \n", 1}, "ls"),
      "$ dfncheck x\n  exits with status 1: show it with \"$ echo $?\" as the next command\n");
  EXPECT_EQ(judgeCommand(command, {"", 0}, ""),
            "$ dfncheck x\n  the guide shows:\n    \"No syntax errors detected \"\n"
            "  it writes:\n    (nothing)\n");
}

}  // namespace
}  // namespace dfn::testing

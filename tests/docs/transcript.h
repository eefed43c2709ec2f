// The runnable examples of the guides: fenced blocks whose info string is
// "console test", written as shell transcripts.
//
// In such a block a line that begins with "$ " is a command; a command line
// that ends in "\" goes on with the next line. The lines after a command, up
// to the next command or the end of the block, are what it writes, standard
// output and standard error together. Line numbers count from 0, as
// everywhere in this project. Parsing raises std::runtime_error, with the file
// and line, for a block that does not follow these rules.
#ifndef DFN_TESTS_DOCS_TRANSCRIPT_H
#define DFN_TESTS_DOCS_TRANSCRIPT_H

#include <string>
#include <string_view>
#include <vector>

namespace dfn::testing {

struct TranscriptCommand {
  int line = 0;          // line of the "$ " in the guide, from 0
  std::string command;   // the command text without "$ ", continuation lines joined by LF
  std::string expected;  // the output lines, each with its LF
};

struct TranscriptBlock {
  int line = 0;  // line of the opening fence, from 0
  std::vector<TranscriptCommand> commands;
};

// The runnable blocks of a guide's text. `name` is used in error messages.
std::vector<TranscriptBlock> parseTranscripts(std::string_view text, std::string_view name);

// A bash script that runs the block's commands in order in the current
// folder, with standard error joined to standard output, and after each one
// writes the separator byte 0x1E, its exit status in decimal and a LF. A
// command's exit status stays $? for the next command.
std::string transcriptScript(const TranscriptBlock& block);

struct CommandOutcome {
  std::string output;
  int status = 0;
};

// Splits what transcriptScript's script wrote into each command's output and
// status. Raises std::runtime_error when the separators are broken.
std::vector<CommandOutcome> splitOutcomes(std::string_view written);

// What is wrong with one command's outcome, or an empty text: its output
// differs from the expected one, or it exits with a status other than 0 and
// the next command (`next`, empty for the last) does not show it with
// "echo $?".
std::string judgeCommand(const TranscriptCommand& command, const CommandOutcome& outcome,
                         std::string_view next);

}  // namespace dfn::testing

#endif  // DFN_TESTS_DOCS_TRANSCRIPT_H

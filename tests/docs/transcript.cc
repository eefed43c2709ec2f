/*
 * Turns the fenced examples of a guide into bash scripts and judges what those scripts write.
 * parseTranscripts cuts the text into blocks, transcriptScript makes the script of one block,
 * splitOutcomes cuts the script's output into one outcome for each command, and judgeCommand
 * compares an outcome with its command. The script's printf and kSeparator must name the same
 * byte, or the output cannot be split. Line numbers are stored from 0, and error texts add 1.
 */
#include "docs/transcript.h"

#include <charconv>
#include <stdexcept>

namespace dfn::testing {
namespace {

constexpr std::string_view kOpeningFence = "```console test";
constexpr std::string_view kFence = "```";
constexpr std::string_view kPrompt = "$ ";
constexpr char kSeparator = '\x1e';

// The views point into `text`, which must outlive them. A final LF adds no empty line: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

[[noreturn]] void fail(std::string_view name, int line, std::string_view what) {
  throw std::runtime_error(std::string(name) + ":" + std::to_string(line + 1) + ": " +
                           std::string(what));
}

// The lines of `text` quoted one per line, so that blanks at their ends show.
std::string quoted(std::string_view text) {
  if (text.empty()) {
    return "    (nothing)\n";
  }
  std::string shown;
  for (const std::string_view line : splitLines(text)) {
    shown += "    \"";
    shown += line;
    shown += "\"\n";
  }
  if (text.back() != '\n') {
    shown += "    (no line end after the last line)\n";
  }
  return shown;
}

}  // namespace

std::vector<TranscriptBlock> parseTranscripts(std::string_view text, std::string_view name) {
  std::vector<TranscriptBlock> blocks;
  const std::vector<std::string_view> lines = splitLines(text);
  // True inside a fenced block of another kind, where even a line equal to kOpeningFence is no
  // opening.
  bool inOtherBlock = false;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    if (inOtherBlock) {
      inOtherBlock = !line.starts_with(kFence);
      continue;
    }
    if (line != kOpeningFence) {
      inOtherBlock = line.starts_with(kFence);
      continue;
    }
    TranscriptBlock block;
    block.line = static_cast<int>(index);
    // Shares `index` with the outer loop: it stops on the closing fence, and the outer step then
    // goes past it.
    for (++index;; ++index) {
      if (index == lines.size()) {
        fail(name, block.line, "the block is not closed");
      }
      const std::string_view body = lines[index];
      if (body.starts_with(kFence)) {
        break;
      }
      const int number = static_cast<int>(index);
      if (body.starts_with(kPrompt)) {
        TranscriptCommand command{number, std::string(body.substr(kPrompt.size())), ""};
        // The backslash and the LF stay in the command, so bash gets the lines as the guide has
        // them. The test is repeated for each line added.
        while (command.command.ends_with('\\')) {
          if (++index == lines.size() || lines[index].starts_with(kFence)) {
            fail(name, number, "the command goes on after the end of the block");
          }
          command.command += '\n';
          command.command += lines[index];
        }
        block.commands.push_back(std::move(command));
      } else if (block.commands.empty()) {
        fail(name, number, "output before the first command (a command begins with \"$ \")");
      } else {
        // Each expected line gets an LF, so output whose last line has none does not match;
        // quoted() then says so.
        block.commands.back().expected += std::string(body) + "\n";
      }
    }
    if (block.commands.empty()) {
      fail(name, block.line, "a runnable block without a command");
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

std::string transcriptScript(const TranscriptBlock& block) {
  std::string script = "exec 2>&1 </dev/null\n";
  for (const TranscriptCommand& command : block.commands) {
    // Sets $? to the status of the command before, or to 0 for the first, when status_ is unset.
    // The parentheses make a subshell, so that exit does not end the script.
    script += "(exit ${status_:-0})\n";
    script += command.command;
    // Saves the status first, because printf would replace $?. Octal 036 is 0x1E.
    script += "\nstatus_=$?\nprintf '\\036%d\\n' \"$status_\"\n";
  }
  return script;
}

// "out\n", 0x1E, "0\n" gives the output "out\n" and the status 0. A script that ends early without
// further output gives fewer outcomes, so the caller has to compare the counts.
std::vector<CommandOutcome> splitOutcomes(std::string_view written) {
  std::vector<CommandOutcome> outcomes;
  while (!written.empty()) {
    const std::size_t separator = written.find(kSeparator);
    const std::size_t end = written.find('\n', separator);
    if (separator == std::string_view::npos || end == std::string_view::npos) {
      throw std::runtime_error("output after the last command's status: " + std::string(written));
    }
    CommandOutcome outcome{std::string(written.substr(0, separator)), 0};
    const std::string_view status = written.substr(separator + 1, end - separator - 1);
    const auto [rest, error] =
        std::from_chars(status.data(), status.data() + status.size(), outcome.status);
    // The number must fill the whole space between separator and LF; an empty text or "1x" is
    // refused.
    if (error != std::errc{} || rest != status.data() + status.size()) {
      throw std::runtime_error("no exit status after a command's output");
    }
    outcomes.push_back(std::move(outcome));
    written.remove_prefix(end + 1);
  }
  return outcomes;
}

std::string judgeCommand(const TranscriptCommand& command, const CommandOutcome& outcome,
                         std::string_view next) {
  // The output comes first: when it differs, the status is not reported.
  if (outcome.output != command.expected) {
    return "$ " + command.command + "\n  the guide shows:\n" + quoted(command.expected) +
           "  it writes:\n" + quoted(outcome.output);
  }
  if (outcome.status != 0 && next != "echo $?") {
    return "$ " + command.command + "\n  exits with status " + std::to_string(outcome.status) +
           ": show it with \"$ echo $?\" as the next command\n";
  }
  return {};
}

}  // namespace dfn::testing

// Runs the transcripts of one guide against the built programs:
//
//   dfn_docs_transcripts GUIDE SOURCE_DIR PROGRAM_DIR...
//
// Each runnable block runs in a fresh folder that holds a copy of
// SOURCE_DIR/examples, with the PROGRAM_DIRs first on PATH, under bash with
// the C locale. Every command's output must be what the guide shows, and a
// command that exits with a status other than 0 must be followed by
// "echo $?". Every relative link of the guide must name a file and a heading
// that exist. Prints what differs; the exit status is 0 when nothing does.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "docs/links.h"
#include "docs/transcript.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

// What is wrong with one block, or an empty text.
std::string runBlock(const TranscriptBlock& block, const std::filesystem::path& examples) {
  const TempTree tree;
  const std::string work = tree.makeDirectory("work");
  std::filesystem::copy(examples, work + "/examples", std::filesystem::copy_options::recursive);
  const std::string script = tree.write("script.sh", transcriptScript(block));
  RunOptions options;
  options.workingDirectory = work;
  const ProgramResult result = runProgram("/bin/bash", {"--noprofile", "--norc", script}, options);
  const std::vector<CommandOutcome> outcomes = splitOutcomes(result.out);
  if (outcomes.size() != block.commands.size() || result.status != 0) {
    return "the block ended after " + std::to_string(outcomes.size()) + " of its " +
           std::to_string(block.commands.size()) + " commands (status " +
           std::to_string(result.status) + ")\n";
  }
  std::string faults;
  for (std::size_t index = 0; index < outcomes.size(); ++index) {
    const std::string next =
        index + 1 < block.commands.size() ? block.commands[index + 1].command : "";
    const std::string fault = judgeCommand(block.commands[index], outcomes[index], next);
    if (!fault.empty()) {
      faults += "line " + std::to_string(block.commands[index].line + 1) + ": " + fault;
    }
  }
  return faults;
}

int run(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: dfn_docs_transcripts GUIDE SOURCE_DIR PROGRAM_DIR...\n";
    return 2;
  }
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string& guide = arguments[0];
  std::string path;
  for (std::size_t index = 2; index < arguments.size(); ++index) {
    path += std::filesystem::absolute(arguments[index]).string() + ":";
  }
  const char* inherited = std::getenv("PATH");
  path += inherited != nullptr ? inherited : "/usr/bin:/bin";
  if (::setenv("PATH", path.c_str(), 1) != 0 || ::setenv("LC_ALL", "C", 1) != 0) {
    std::cerr << "cannot set the environment\n";
    return 2;
  }
  const std::vector<TranscriptBlock> blocks = parseTranscripts(readFile(guide), guide);
  const std::filesystem::path examples = std::filesystem::path(arguments[1]) / "examples";
  int failed = 0;
  std::size_t commands = 0;
  for (const TranscriptBlock& block : blocks) {
    commands += block.commands.size();
    const std::string faults = runBlock(block, examples);
    if (!faults.empty()) {
      ++failed;
      std::cout << guide << ": the block at line " << block.line + 1 << ":\n" << faults;
    }
  }
  const std::string links = brokenLinks(guide);
  std::cout << links << guide << ": " << blocks.size() << " blocks, " << commands << " commands, "
            << failed << " failed\n";
  return failed == 0 && links.empty() ? 0 : 1;
}

}  // namespace
}  // namespace dfn::testing

int main(int argc, char** argv) {
  try {
    return dfn::testing::run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 2;
  }
}

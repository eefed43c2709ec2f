/*
 * Plants data directories in a temporary tree, runs dfncheck and dfndump, and builds the complete
 * results that tests compare those runs with. A category number indexes both the directory table
 * and the progress table, so the two must stay in the same order. Expected output is put together
 * with line(), which appends kLineEnd, while succeeded() and failed() add the exit status. Where
 * an order depends on the file system, helpers read it back from a directory iterator instead of
 * assuming it.
 */
#include "data_tree.h"

#include <filesystem>
#include <stdexcept>

#include "support/system_path.h"

namespace dfn::testing {
namespace {

// The progress line of each category; not all of them name the subdirectory.
constexpr std::array<std::string_view, 24> kProgressLines{
    "Checking items...",    "Checking npcs...",    "Checking create...",    "Checking region...",
    "Checking misc...",     "Checking skills...",  "Checking location...",  "Checking menus...",
    "Checking spells...",   "Checking newbie...",  "Checking titles...",    "Checking advance...",
    "Checking house...",    "Checking colors...",  "Checking spawn...",     "Checking html...",
    "Checking race...",     "Checking weather...", "Checking harditems...", "Checking command...",
    "Checking msgboard...", "Checking carve...",   "Checking creatures...", "Checking maps...",
};

// The text of a JSON string member `"name":"..."` in `line` (no escapes expected).
std::string memberText(std::string_view line, std::string_view name) {
  std::string opening = "\"";
  opening.append(name).append("\":\"");
  const std::size_t start = line.find(opening);
  if (start == std::string_view::npos) {
    throw std::runtime_error("no member " + std::string(name) + " in " + std::string(line));
  }
  // Paths hold no quote; a backslash (Windows' separator) comes escaped.
  std::string text;
  for (std::size_t at = start + opening.size(); at < line.size() && line[at] != '"'; ++at) {
    // Steps over the backslash and takes the next character literally: an escaped pair of
    // backslashes gives one, and an escaped quote would not end the text.
    at += line[at] == '\\' ? 1 : 0;
    text += line[at];
  }
  return text;
}

}  // namespace

const std::array<std::string_view, 24> kCategoryDirectories{
    "items",  "npc",     "create",    "regions", "misc",     "skills", "location",  "menus",
    "spells", "newbie",  "titles",    "advance", "house",    "colors", "spawn",     "html",
    "race",   "weather", "harditems", "command", "msgboard", "carve",  "creatures", "maps",
};

std::string startFaultMessage(std::string_view path) {
  return "Section start found before section header at line: 0 in file: " + std::string(path);
}

std::string plantDataDirectory(const TempTree& tree, std::string_view name, int skip) {
  for (int number = 0; number < 24; ++number) {
    // With the default of -1 no number matches, so every directory is made. The parent is not made
    // first, so this relies on makeDirectory creating missing parents.
    if (number != skip) {
      tree.makeDirectory(std::string(name) + "/" +
                         std::string(kCategoryDirectories[static_cast<std::size_t>(number)]));
    }
  }
  return tree.makeDirectory(name);
}

std::string line(std::string_view text) { return std::string(text) + std::string(kLineEnd); }

std::string jsonText(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  return escaped;
}

std::string progressThrough(int last) {
  std::string lines;
  // `last` is included, since a category's progress line is out before its check can fail: 5 gives
  // six lines. It must stay below 24.
  for (int number = 0; number <= last; ++number) {
    lines += line(kProgressLines[static_cast<std::size_t>(number)]);
  }
  return lines;
}

ProgramResult succeeded(std::string out) { return {std::move(out), "", 0}; }

ProgramResult failed(std::string out, std::string_view fault) {
  return {std::move(out), line(fault), 1};
}

ProgramResult runDfncheck(const std::vector<std::string>& arguments, const RunOptions& options) {
  return runProgram(dfncheckPath(), arguments, options);
}

ProgramResult runDfndump(const std::vector<std::string>& arguments) {
  return runProgram(dfndumpPath(), arguments);
}

std::vector<std::string> scriptFilesInWalkOrder(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fsPath(root))) {
    // is_regular_file() follows links, so a link to a regular file counts too.
    if (entry.is_regular_file() && entry.path().extension() == ".dfn") {
      files.push_back(utf8(entry.path()));
    }
  }
  return files;
}

std::array<std::string, 2> plantTwoFaultyFiles(const TempTree& tree, std::string_view directory,
                                               const std::array<std::string_view, 2>& names) {
  const std::string prefix = std::string(directory) + "/";
  tree.write(prefix + "priority.nfo", "");
  for (const std::string_view name : names) {
    tree.write(prefix + std::string(name), kStartFault);
  }
  std::vector<std::string> listed;
  // The listing order may differ from the order of writing, so it is read back here.
  for (const auto& entry : std::filesystem::directory_iterator(fsPath(tree.path(directory)))) {
    if (entry.path().extension() == ".dfn") {
      listed.push_back(utf8(entry.path()));
    }
  }
  return {listed.at(0), listed.at(1)};
}

std::map<std::string, std::string> filePathsByKey(std::string_view dump) {
  std::map<std::string, std::string> paths;
  while (!dump.empty()) {
    const std::size_t end = dump.find('\n');
    // Without a final newline `end` is npos, and substr then takes the whole rest.
    const std::string_view line = dump.substr(0, end);
    // A later line with the same key replaces the earlier path, so keys should be unique in the
    // dump, as when one category is dumped.
    paths[memberText(line, "key")] = memberText(line, "filePath");
    dump.remove_prefix(end == std::string_view::npos ? dump.size() : end + 1);
  }
  return paths;
}

bool unprivilegedRunWorks(const TempTree& tree) {
  const std::string data = plantDataDirectory(tree, "probe");
  RunOptions options;
  options.user = unprivilegedUser();
  // Comparing the whole result makes any other output or exit status count as not working.
  return runDfncheck({data, "0"}, options) ==
         succeeded(line("Checking category: 0") + line("No syntax errors detected "));
}

}  // namespace dfn::testing

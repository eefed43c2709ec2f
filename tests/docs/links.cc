/*
 * Finds broken relative links in Markdown by reading it line by line, without a full parser. Both
 * public functions take their lines from one filter that drops fenced blocks, so a "#" or a link
 * in sample code counts for neither. The link check collects targets from one file, then computes
 * the anchors of each target afresh when a link names a heading.
 */
#include "docs/links.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

// The lines of `text` outside fenced blocks, with their numbers from 0.
std::vector<std::pair<int, std::string_view>> proseLines(std::string_view text) {
  std::vector<std::pair<int, std::string_view>> lines;
  bool fenced = false;
  for (int number = 0; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The lines are views into the caller's text, which must outlive them.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent != std::string_view::npos && line.substr(indent).starts_with("```")) {
      fenced = !fenced;
    } else if (!fenced) {
      lines.emplace_back(number, line);
    }
  }
  return lines;
}

}  // namespace

std::vector<std::string> headingAnchors(std::string_view text) {
  std::vector<std::string> anchors;
  std::map<std::string, int> seen;
  for (const auto& [number, line] : proseLines(text)) {
    const std::size_t hashes = line.find_first_not_of('#');
    // Skips lines without a leading "#", lines of nothing but "#", and "#word" with no blank.
    if (hashes == 0 || hashes == std::string_view::npos || line[hashes] != ' ') {
      continue;
    }
    std::string anchor;
    for (const char c : line.substr(hashes + 1)) {
      const auto byte = static_cast<unsigned char>(c);
      // Bytes from 0x80 are kept so that UTF-8 letters survive. "Exit & output" gives
      // "exit--output": the "&" goes, both blanks stay.
      if (std::isalnum(byte) != 0 || c == '-' || c == '_' || byte >= 0x80) {
        anchor += static_cast<char>(std::tolower(byte));
      } else if (c == ' ') {
        anchor += '-';
      }
    }
    // The count before this heading is the suffix: three "Usage" headings give usage, usage-1 and
    // usage-2.
    const int repeats = seen[anchor]++;
    anchors.push_back(repeats == 0 ? anchor : anchor + "-" + std::to_string(repeats));
  }
  return anchors;
}

std::string brokenLinks(const std::string& path) {
  namespace fs = std::filesystem;
  std::string broken;
  const std::string text = readFile(path);
  for (const auto& [number, line] : proseLines(text)) {
    // Starts anew on each line, so an unpaired backtick cannot hide links on later lines.
    bool inCode = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (line[at] == '`') {
        inCode = !inCode;
      }
      if (inCode || !line.substr(at).starts_with("](")) {
        continue;
      }
      const std::size_t end = line.find(')', at);
      const std::string link(line.substr(at + 2, end - at - 2));
      if (link.find(':') != std::string::npos) {
        continue;
      }
      const std::size_t hash = link.find('#');
      const std::string file = link.substr(0, hash);
      // A bare "#usage" has an empty file part and points into the file being checked; other paths
      // start from that file's folder.
      const fs::path target = file.empty() ? fs::path(path) : fs::path(path).parent_path() / file;
      const std::string where = path + ":" + std::to_string(number + 1) + ": (" + link + ")";
      if (!fs::exists(target)) {
        broken += where + ": no file " + target.string() + "\n";
      } else if (hash != std::string::npos) {
        const std::vector<std::string> anchors = headingAnchors(readFile(target.string()));
        if (std::find(anchors.begin(), anchors.end(), link.substr(hash + 1)) == anchors.end()) {
          broken += where + ": no such heading in " + target.string() + "\n";
        }
      }
    }
  }
  return broken;
}

}  // namespace dfn::testing

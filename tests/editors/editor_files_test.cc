// The editor packages against the library: the key names of both grammars
// are the tag dictionary's, and the extension's version is the project's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/tags.h"

namespace dfn {
namespace {

std::string readFile(const std::string& relativePath) {
  std::ifstream in(std::string(DFN_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
  // A file that cannot be opened fails the test here but does not stop it: the caller goes on with
  // an empty text.
  EXPECT_TRUE(in) << relativePath;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The names between `open` and the next `close` in `text`, split at
// `separator`, sorted.
std::vector<std::string> namesBetween(std::string_view text, std::string_view open,
                                      std::string_view close, std::string_view separator) {
  // "(?i:ID|NAME)" with "(?i:", ")" and "|" gives ID and NAME. The list ends at the first `close`,
  // so no name may contain it.
  std::vector<std::string> names;
  const std::size_t begin = text.find(open);
  if (begin == std::string_view::npos) {
    ADD_FAILURE() << "no " << open;
    return names;
  }
  const std::size_t first = begin + open.size();
  const std::size_t end = text.find(close, first);
  if (end == std::string_view::npos) {
    ADD_FAILURE() << "no " << close << " after " << open;
    return names;
  }
  std::string_view list = text.substr(first, end - first);
  // The name is added before the end is tested, so the last one, which no separator follows, is
  // kept. An empty list gives one empty name.
  for (std::size_t cut = list.find(separator);; cut = list.find(separator)) {
    names.emplace_back(list.substr(0, cut));
    if (cut == std::string_view::npos) {
      break;
    }
    list.remove_prefix(cut + separator.size());
  }
  // Sorting lets a grammar list its names in its own order, as dictionaryNames sorts too. Double
  // names are kept and make the lists differ.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> dictionaryNames() {
  std::vector<std::string> names;
  for (const TagName& entry : tagNames()) {
    names.emplace_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EditorFiles, TextMateGrammarKnowsTheDictionarysNames) {
  const auto grammar =
      nlohmann::json::parse(readFile("editors/vscode/syntaxes/dfn.tmLanguage.json"));
  const std::string match = grammar.at("repository").at("tag").at("match");
  // "(?i:" opens the group that ignores case.
  EXPECT_EQ(namesBetween(match, "(?i:", ")", "|"), dictionaryNames());
}

TEST(EditorFiles, VimSyntaxKnowsTheDictionarysNames) {
  const std::string syntax = readFile("editors/vim/syntax/dfn.vim");
  // The LF before "syn" makes the command begin its line, so a commented one is not found. The
  // search for names starts there, past groups in earlier lines.
  const std::size_t line = syntax.find("\nsyn match dfnTag ");
  ASSERT_NE(line, std::string::npos);
  // In Vim's patterns \c ignores case, \%( and \) enclose a group and \| separates its choices.
  EXPECT_EQ(namesBetween(std::string_view(syntax).substr(line), "\\c\\%(", "\\)", "\\|"),
            dictionaryNames());
}

TEST(EditorFiles, ExtensionHasTheProjectsVersion) {
  const auto manifest = nlohmann::json::parse(readFile("editors/vscode/package.json"));
  EXPECT_EQ(manifest.at("version"), DFN_VERSION);
  // The lock file holds the version in two places, and both must change together with the
  // manifest.
  const auto lock = nlohmann::json::parse(readFile("editors/vscode/package-lock.json"));
  EXPECT_EQ(lock.at("version"), DFN_VERSION);
  EXPECT_EQ(lock.at("packages").at("").at("version"), DFN_VERSION);
  // vsce 4 needs Node 22; 3.9 runs on the Node 20 these machines have.
  const std::string vsce = lock.at("packages").at("node_modules/@vscode/vsce").at("version");
  // The second dot is compared too: 3.9.1 passes, 3.90.0 does not.
  EXPECT_EQ(vsce.substr(0, 4), "3.9.");
}

}  // namespace
}  // namespace dfn

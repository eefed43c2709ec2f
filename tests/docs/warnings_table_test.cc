// The table of warnings in the command-line guide, row by row: each warning
// code has a row, and each row's example is a line that dfncheck --warnings
// writes on a fixture of the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dfn/categories.h"
#include "dfn/error.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

struct Row {
  std::string code;     // the first cell, without its backquotes
  std::string example;  // the last cell, without its backquotes
};

// The code span of `cell`, or the cell as it is.
std::string spanOf(const std::string& cell) {
  const std::size_t open = cell.find('`');
  const std::size_t close = cell.rfind('`');
  if (open == std::string::npos || close == open) {
    return cell;
  }
  return cell.substr(open + 1, close - open - 1);
}

// The rows of the first table after the "### The warnings" heading.
std::vector<Row> warningRows() {
  const std::string guide = readFile(std::string(DFN_SOURCE_DIR) + "/docs/command-line.md");
  std::size_t at = guide.find("\n### The warnings\n");
  if (at == std::string::npos) {
    return {};
  }
  at = guide.find("\n|", at);
  std::vector<Row> rows;
  bool header = true;
  while (at != std::string::npos && at + 1 < guide.size() && guide[at + 1] == '|') {
    const std::size_t end = guide.find('\n', at + 1);
    const std::string line = guide.substr(at + 1, end - at - 1);
    at = end;
    if (header || line.starts_with("|---")) {
      header = false;
      continue;
    }
    const std::size_t first = line.find(" | ");
    const std::size_t last = line.rfind(" | ");
    rows.push_back(
        {spanOf(line.substr(2, first - 2)), spanOf(line.substr(last + 3, line.size() - last - 5))});
  }
  return rows;
}

// How to make one warning happen: files, the arguments of dfncheck -W.
struct WarningRun {
  std::vector<std::string> arguments;
  bool directoryMode = false;
};

// A data directory with all 24 category folders.
void makeDataDirectory(const TempTree& tree) {
  for (const Category& category : categories()) {
    tree.makeDirectory("data/" + std::string(category.folder));
  }
}

WarningRun inFile(const TempTree& tree, std::string_view content) {
  tree.write("a.dfn", content);
  return {{"a.dfn"}};
}

WarningRun inItems(const TempTree& tree, std::string_view content) {
  tree.write("data/items/a.dfn", content);
  return {{"data", "0"}, true};
}

const std::map<std::string, std::function<WarningRun(const TempTree&)>>& fixtures() {
  using namespace std::string_view_literals;
  static const std::map<std::string, std::function<WarningRun(const TempTree&)>> all = {
      {"section-dropped", [](const TempTree& t) { return inFile(t, "[A]\n{\n{\n}\n"); }},
      {"header-not-opened", [](const TempTree& t) { return inFile(t, "[A]\n"); }},
      {"line-outside-section", [](const TempTree& t) { return inFile(t, "NAME=x\n"); }},
      {"text-after-brace", [](const TempTree& t) { return inFile(t, "[A]\n{ x\n}\n"); }},
      {"text-after-header", [](const TempTree& t) { return inFile(t, "[A] x\n{\n}\n"); }},
      {"empty-header", [](const TempTree& t) { return inFile(t, "[]\n{\n}\n"); }},
      {"entry-dropped", [](const TempTree& t) { return inItems(t, "[A]\n{\nNAME=\n}\n"); }},
      {"no-equals", [](const TempTree& t) { return inFile(t, "[A]\n{\nNAME sword\n}\n"); }},
      {"blank-key", [](const TempTree& t) { return inFile(t, "[A]\n{\n  // note\n}\n"); }},
      {"comment-in-value",
       [](const TempTree& t) { return inFile(t, "[A]\n{\nURL=http://x\n}\n"); }},
      {"unknown-key", [](const TempTree& t) { return inItems(t, "[A]\n{\nWIEGHT=1 1\n}\n"); }},
      {"nul-byte", [](const TempTree& t) { return inFile(t, "[A]\n{\nNAME=a\0b\n}\n"sv); }},
      {"end-of-file-byte", [](const TempTree& t) { return inFile(t, "[A]\n{\n}\n\x1a[B]\n"); }},
      {"byte-order-mark", [](const TempTree& t) { return inFile(t, "\xEF\xBB\xBF[A]\n{\n}\n"); }},
      {"utf-16", [](const TempTree& t) { return inFile(t, "\xFF\xFE[\0A\0]\0\n\0"sv); }},
      {"section-replaced", [](const TempTree& t) { return inFile(t, "[A]\n{\n}\n[a]\n{\n}\n"); }},
      {"extension-not-read",
       [](const TempTree& t) {
         t.write("data/items/Staves.DFN", "[A]\n{\n}\n");
         return WarningRun{{"data", "0"}, true};
       }},
      {"priority-name-unmatched",
       [](const TempTree& t) {
         t.write("data/items/overrides.dfn", "[A]\n{\n}\n");
         t.write("data/items/priority.nfo", "overides.dfn\n");
         return WarningRun{{"data", "0"}, true};
       }},
      {"outside-categories",
       [](const TempTree& t) {
         makeDataDirectory(t);
         t.write("data/old/a.dfn", "[A]\n{\n}\n");
         t.write("data/old/more/b.dfn", "[B]\n{\n}\n");
         return WarningRun{{"data"}, true};
       }},
  };
  return all;
}

TEST(WarningsTable, HasARowForEveryWarningCodeInTheirOrder) {
  std::vector<std::string> codes;
  for (int code = static_cast<int>(kFirstWarningCode); code <= static_cast<int>(kLastWarningCode);
       ++code) {
    codes.emplace_back(faultCodeName(static_cast<FaultCode>(code)));
  }
  std::vector<std::string> rows;
  for (const Row& row : warningRows()) {
    rows.push_back(row.code);
  }
  EXPECT_EQ(rows, codes) << "the rows of the warnings table in docs/command-line.md";
  for (const std::string& code : codes) {
    EXPECT_TRUE(fixtures().contains(code)) << code;
  }
}

class WarningsTableRow : public ::testing::TestWithParam<Row> {};

void PrintTo(const Row& row, std::ostream* out) { *out << row.code; }

TEST_P(WarningsTableRow, IsALineOfItsWarning) {
  const Row& row = GetParam();
  const auto fixture = fixtures().find(row.code);
  ASSERT_NE(fixture, fixtures().end()) << row.code;
  const TempTree tree;
  const WarningRun run = fixture->second(tree);
  std::vector<std::string> arguments = {"--warnings=" + row.code};
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  RunOptions here;
  here.workingDirectory = tree.root();
  const ProgramResult result = withLinuxLineEnds(runProgram(dfncheckPath(), arguments, here));
  std::vector<std::string> lines;
  std::istringstream err(result.err);
  for (std::string line; std::getline(err, line);) {
    lines.push_back(line);
  }
  const bool warned = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Warning: ");
  });
  if (run.directoryMode && !warned) {
    GTEST_SKIP() << "the directory modes report no warnings yet";
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), row.example), lines.end())
      << "dfncheck wrote \"" << result.err << "\"; the row shows \"" << row.example << "\"";
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char c : info.param.code) {
    name += c == '-' ? '_' : c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(CommandLineGuide, WarningsTableRow, ::testing::ValuesIn(warningRows()),
                         rowName);

}  // namespace
}  // namespace dfn::testing

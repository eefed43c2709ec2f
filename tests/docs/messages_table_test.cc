// The messages table of the command-line guide, row by row: each row has a
// fixture that makes its fault happen, and dfncheck's one error line is the
// row's message with the fixture's values in place of the placeholders.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"
#include "support/sanitizers.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

struct Row {
  std::string fault;               // the first cell, as written
  std::vector<std::string> forms;  // the code spans of the second cell
};

// The rows of the first table after the "## Messages" heading.
std::vector<Row> messageRows() {
  const std::string guide = readFile(std::string(DFN_SOURCE_DIR) + "/docs/command-line.md");
  // The LF on both sides makes this match the whole heading line, so "## Messages of the
  // data-directory modes" and "### Messages" are passed over.
  std::size_t at = guide.find("\n## Messages\n");
  // Without the heading there are no rows, and the comparison with the fixtures then fails.
  if (at == std::string::npos) {
    return {};
  }
  at = guide.find("\n|", at);
  std::vector<Row> rows;
  bool header = true;
  // At the top of each round `at` is the LF before the line to read. The first line that does not
  // begin with "|" ends the table.
  while (at != std::string::npos && at + 1 < guide.size() && guide[at + 1] == '|') {
    // On a last line without LF, `end` is npos: substr then stops at the end of the text, and `at`
    // becomes npos, which ends the loop.
    const std::size_t end = guide.find('\n', at + 1);
    const std::string line = guide.substr(at + 1, end - at - 1);
    at = end;
    if (header || line.starts_with("|---")) {
      header = false;
      continue;
    }
    // For "| no argument | ..." the split is at 13, so the first cell is the 11 characters from 2
    // and the message begins at 16. A first cell must not hold " | " itself.
    const std::size_t split = line.find(" | ");
    Row row{line.substr(2, split - 2), {}};
    const std::string message = line.substr(split + 3);
    // Takes the backticks in pairs, so text between two code spans is left out and a cell with two
    // spans gives two forms.
    for (std::size_t open = message.find('`'); open != std::string::npos;) {
      const std::size_t close = message.find('`', open + 1);
      row.forms.push_back(message.substr(open + 1, close - open - 1));
      open = message.find('`', close + 1);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// `form` with every placeholder (a word of capitals, such as PATH or N) that
// `values` names replaced by its value.
std::string filledIn(std::string_view form, const std::map<std::string, std::string>& values) {
  // The casts are needed because isupper and isalpha are undefined for negative char values, which
  // bytes above 127 can be.
  const auto capital = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
  const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  std::string filled;
  for (std::size_t index = 0; index < form.size();) {
    // With no capital at `index`, `end` stays there, `word` is false and one character is copied,
    // so the loop moves on in each round.
    std::size_t end = index;
    while (end < form.size() && capital(form[end])) {
      ++end;
    }
    // A placeholder must stand apart from other letters: N is one in "line: N", but not in "No",
    // where a small letter follows.
    const bool word = end > index && (index == 0 || !letter(form[index - 1])) &&
                      (end == form.size() || !letter(form[end]));
    const auto value =
        word ? values.find(std::string(form.substr(index, end - index))) : values.end();
    if (value != values.end()) {
      filled += value->second;
      index = end;
    } else {
      // A word without a value is copied letter by letter. Its later letters then have a letter
      // before them, so the tail of a longer word is not taken for a placeholder. Inserted values
      // are not searched again, because the scan reads `form`.
      filled += form[index++];
    }
  }
  return filled;
}

// How to make one fault happen: the arguments of dfncheck, run in the
// fixture's folder, and the values of the placeholders in its message.
struct FaultRun {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> values;
  RunOptions options;
  std::string skip;     // why the fault cannot be made here, or empty
  std::string after{};  // the lines that follow the message, if any
};

struct Fixture {
  // Must equal the guide's cell character for character, backticks included, since the tests look
  // rows up by this text.
  std::string fault;  // the row's first cell
  // A function, so that the files are made when the test runs, in that test's own tree.
  std::function<FaultRun(const TempTree&)> make;
};

// Makes the run for a fault inside one script. PATH is the bare name because dfncheck runs in the
// tree's root. A caller whose message has other placeholders replaces `values` afterwards.
FaultRun scriptFault(const TempTree& tree, std::string_view content,
                     std::map<std::string, std::string> values) {
  tree.write("a.dfn", content);
  values["PATH"] = "a.dfn";
  return {{"a.dfn"}, std::move(values), {}, {}};
}

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter, instead of
// the bytes of the object.
void PrintTo(const Fixture& fixture, std::ostream* out) { *out << '"' << fixture.fault << '"'; }

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = {
      {"no argument",
       [](const TempTree&) {
         FaultRun run;
         run.after = "See dfncheck --help for how to run it.\n";
         return run;
       }},
      {"nothing at the path",
       [](const TempTree&) {
         return FaultRun{{"missing.dfn"}, {{"PATH", "missing.dfn"}}, {}, {}};
       }},
      {"category argument is no 32-bit number",
       [](const TempTree& tree) {
         tree.makeDirectory("data");
         return FaultRun{{"data", "99999999999"}, {{"ARGUMENT", "99999999999"}}, {}, {}};
       }},
      {"an unknown option",
       [](const TempTree&) {
         return FaultRun{{"--bogus", "a.dfn"}, {{"OPTION", "--bogus"}}, {}, {}};
       }},
      {"an unknown format",
       [](const TempTree&) {
         return FaultRun{{"--format=xml", "a.dfn"}, {{"FORMAT", "xml"}}, {}, {}};
       }},
      {"`--format` without its value",
       [](const TempTree&) {
         return FaultRun{{"--format"}, {}, {}, {}};
       }},
      {"a name in `--warnings=` that is no warning's code",
       [](const TempTree&) {
         return FaultRun{{"--warnings=blank-key,bogus", "a.dfn"}, {{"CODE", "bogus"}}, {}, {}};
       }},
      {"a directory among the paths of file mode",
       [](const TempTree& tree) {
         tree.write("a.dfn", "[A]\n{\n}\n");
         tree.makeDirectory("data");
         return FaultRun{{"a.dfn", "data"}, {{"PATH", "data"}}, {}, {}};
       }},
      {"a header while a section is pending or open",
       [](const TempTree& tree) {
         return scriptFault(tree, "[Guard]\n{\n[Captain]\n", {{"HEADER", "Guard"}, {"N", "2"}});
       }},
      {"a header line without `]`",
       [](const TempTree& tree) {
         return scriptFault(tree, "// x\n  [Guard  // y\n", {{"N", "1"}, {"LINE", "[Guard"}});
       }},
      {"`{` before any header",
       [](const TempTree& tree) {
         return scriptFault(tree, "\n{\n", {{"N", "1"}});
       }},
      {"`}` with no open section",
       [](const TempTree& tree) {
         return scriptFault(tree, "[A]\n{\n}\n}\n", {{"N", "3"}});
       }},
      {"the file ends inside a section",
       [](const TempTree& tree) { return scriptFault(tree, "[A]\n{\nNAME=a\n", {}); }},
      {"a line of 2048 characters or more",
       [](const TempTree& tree) {
         return scriptFault(tree, "[A]\n{\n" + std::string(2048, 'x') + "\n}\n", {{"N", "2"}});
       }},
      {"a script file that cannot be opened",
       [](const TempTree& tree) {
         FaultRun run = scriptFault(tree, "[A]\n{\n}\n", {});
         tree.chmod("a.dfn", 0);
         run.options.user = unprivilegedUser();
         return run;
       }},
      {"a script file that fails while being read",
       [](const TempTree&) {
         // Its first read, at offset 0, never mapped, fails with EIO.
         const std::string path = "/proc/self/mem";
         return FaultRun{{path},
                         {{"PATH", path}},
                         {},
                         ::access(path.c_str(), R_OK) == 0 ? "" : "no readable /proc/self/mem"};
       }},
      {"category number without a directory name",
       [](const TempTree& tree) {
         tree.makeDirectory("data");
         return FaultRun{{"data", "24"}, {{"NUMBER", "24"}}, {}, {}};
       }},
      {"no category directory",
       [](const TempTree& tree) {
         tree.makeDirectory("data");
         return FaultRun{{"data", "0"}, {{"DIRECTORY", "data/items"}}, {}, {}};
       }},
      {"a file-system failure",
       [](const TempTree& tree) {
         tree.symlink("loop", "loop");
         return FaultRun{{"loop"},
                         {{"OPERATION", "exists"},
                          {"DESCRIPTION", "Too many levels of symbolic links"},
                          {"PATH", "loop"}},
                         {},
                         {}};
       }},
      {"standard output cannot be written",
       [](const TempTree& tree) {
         FaultRun run = scriptFault(tree, "[A]\n{\n}\n", {});
         run.values = {{"DESCRIPTION", "No space left on device"}};
         run.options.stdoutPath = "/dev/full";
         return run;
       }},
      {"memory exhausted",
       [](const TempTree& tree) {
         // A million sections to keep: far more records than 64 MiB hold.
         std::string sections;
         for (int number = 0; number < 1000000; ++number) {
           sections += "[S" + std::to_string(number) + "]\n{\nNAME=x\n}\n";
         }
         FaultRun run = scriptFault(tree, sections, {});
         run.values = {};
         run.options.limits.emplace_back(RLIMIT_AS, rlim_t{64} << 20U);
         if (!kAddressSpaceLimits) {
           run.skip = kNoAddressSpaceLimits;
         }
         return run;
       }},
  };
  return all;
}

TEST(MessagesTable, EveryRowHasAFixtureAndEveryFixtureARow) {
  std::vector<std::string> rows;
  for (const Row& row : messageRows()) {
    rows.push_back(row.fault);
  }
  std::vector<std::string> fixed;
  for (const Fixture& fixture : fixtures()) {
    fixed.push_back(fixture.fault);
  }
  // Comparing the whole lists finds a missing row, a missing fixture, a double one and a changed
  // order.
  EXPECT_EQ(rows, fixed) << "the rows of the messages table in docs/command-line.md, in order, "
                            "and the fixtures of this test";
}

class MessagesTableRow : public ::testing::TestWithParam<Fixture> {};

TEST_P(MessagesTableRow, IsTheMessageOfItsFault) {
  const Fixture& fixture = GetParam();
  const std::vector<Row> rows = messageRows();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& candidate) {
    return candidate.fault == fixture.fault;
  });
  ASSERT_NE(row, rows.end()) << "no row \"" << fixture.fault << "\" in the messages table";
  ASSERT_FALSE(row->forms.empty()) << "no message in the row";
  const TempTree tree;
  FaultRun run = fixture.make(tree);
  if (!run.skip.empty()) {
    GTEST_SKIP() << run.skip;
  }
  run.options.workingDirectory = tree.root();
  const ProgramResult result = runProgram(dfncheckPath(), run.arguments, run.options);
  EXPECT_EQ(result.status, 1);
  std::vector<std::string> messages;
  for (const std::string& form : row->forms) {
    messages.push_back(filledIn(form, run.values) + "\n" + run.after);
  }
  EXPECT_NE(std::find(messages.begin(), messages.end(), result.err), messages.end())
      << "dfncheck wrote \"" << result.err << "\"; the row shows \"" << messages.front() << "\"";
}

// GoogleTest wants names of letters and digits, and no name twice. Other characters are dropped
// and the next letter becomes a capital: "`--format` without its value" gives
// FormatWithoutItsValue.
std::string rowName(const ::testing::TestParamInfo<Fixture>& info) {
  std::string name;
  bool upper = true;
  for (const char c : info.param.fault) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(CommandLineGuide, MessagesTableRow, ::testing::ValuesIn(fixtures()),
                         rowName);

}  // namespace
}  // namespace dfn::testing

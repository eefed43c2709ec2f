// The problem matchers for editors and CI pick the file and the line out of
// every fault message that names a file, and out of every warning line, each
// with its severity, and match no other line.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <regex>
#include <string>

#include "app/fault_lines.h"
#include "dfn/error.h"
#include "script/faults.h"

namespace dfn {
namespace {

// What the matcher takes from one line, as text; the line number is kept as written and not
// converted.
struct Match {
  std::string message;
  std::string line;  // empty for the faults without a line
  std::string file;

  bool operator==(const Match&) const = default;
};

// Named as GoogleTest looks it up.
void PrintTo(const Match& match, std::ostream* out) {  // NOLINT(readability-identifier-naming)
  *out << "{message \"" << match.message << "\", line \"" << match.line << "\", file \""
       << match.file << "\"}";
}

// The matchers of the text format that CI loads: the first for the faults,
// the second for the warnings.
nlohmann::json textMatcher(std::size_t index) {
  std::ifstream file(DFN_SOURCE_DIR "/.github/dfncheck-problem-matcher.json");
  return nlohmann::json::parse(file).at("problemMatcher").at(index);
}

nlohmann::json matcherPattern() { return textMatcher(0).at("pattern").at(0); }

std::optional<Match> match(const std::string& line) {
  // Static, so the file is read and the expression compiled once, at the first call.
  static const std::regex regex(matcherPattern().at("regexp").get<std::string>(),
                                std::regex::ECMAScript);
  std::smatch groups;
  // The expression must cover the whole line; text left over before or after it means no match.
  if (!std::regex_match(line, groups, regex)) {
    return std::nullopt;
  }
  // A group that took no part in the match converts to an empty string, so a fault without a line
  // can leave that field empty. The order 1, 2, 3 is the one the first test fixes.
  return Match{groups[1], groups[2], groups[3]};
}

TEST(ProblemMatcher, NamesTheGroupsOfMessageLineAndFile) {
  const nlohmann::json pattern = matcherPattern();
  EXPECT_EQ(pattern.at("message"), 1);
  EXPECT_EQ(pattern.at("line"), 2);
  EXPECT_EQ(pattern.at("file"), 3);
}

TEST(ProblemMatcher, PicksTheFileAndTheLineOfEveryFaultThatNamesAFile) {
  const struct {
    std::string message;
    std::string line;
    std::string file;
  } cases[] = {
      {faults::headerInSection("Dagger", 7, "items/a.dfn"), "7", "items/a.dfn"},
      {faults::headerInSection("it' at line 3 in file: x", 12, "a b.dfn"), "12", "a b.dfn"},
      {faults::headerInSection("", 0, "a.dfn"), "0", "a.dfn"},
      {faults::invalidHeader(3, "d/a.dfn", "[Dagger"), "3", "d/a.dfn"},
      {faults::invalidHeader(3, "d/a.dfn", "[A header was: [B"), "3", "d/a.dfn"},
      {faults::sectionStartBeforeHeader(0, "a.dfn"), "0", "a.dfn"},
      {faults::sectionEndBeforeHeader(2147483647, "/srv/data/npc/x y.dfn"), "2147483647",
       "/srv/data/npc/x y.dfn"},
      {faults::lineTooLong(9, "data/items/2047.dfn"), "9", "data/items/2047.dfn"},
      {faults::endOfFileInSection("items/a.dfn"), "", "items/a.dfn"},
      {faults::cannotOpenFile("items/secret.dfn"), "", "items/secret.dfn"},
      {faults::cannotReadFile("/proc/self/mem"), "", "/proc/self/mem"},
      {faults::categoryDirectoryMissing("data/npc"), "", "data/npc"},
      {faults::doesNotExist("no such.dfn"), "", "no such.dfn"},
      {faults::fileSystem("exists", ELOOP, "data/loop"), "", "data/loop"},
      {faults::fileSystem("status", EACCES, "data/items/a: \"b\".dfn"), "",
       "data/items/a: \"b\".dfn"},
      {faults::fileSystem("recursive_directory_iterator::recursive_directory_iterator", ENOTDIR,
                          "data/items"),
       "", "data/items"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match(c.message), (Match{c.message, c.line, c.file})) << c.message;
  }
}

// The groups message, line and file of the warning matcher, or nothing.
std::optional<Match> warningMatch(const std::string& line) {
  const nlohmann::json pattern = textMatcher(1).at("pattern").at(0);
  EXPECT_EQ(pattern.at("message"), 1);
  EXPECT_EQ(pattern.at("line"), 2);
  EXPECT_EQ(pattern.at("file"), 3);
  const std::regex regex(pattern.at("regexp").get<std::string>(), std::regex::ECMAScript);
  std::smatch groups;
  if (!std::regex_match(line, groups, regex)) {
    return std::nullopt;
  }
  return Match{groups[1], groups[2], groups[3]};
}

TEST(ProblemMatcher, PicksTheMessageLineAndFileOfEveryWarning) {
  EXPECT_EQ(textMatcher(1).at("severity"), "warning");
  const struct {
    CheckError warning;
    Match match;
  } cases[] = {
      {CheckError(FaultCode::BlankKey, "Line of blanks loaded", "items/a b.dfn", 4),
       {"Line of blanks loaded", "4", "items/a b.dfn"}},
      // A message that names a line and a file of its own.
      {CheckError(FaultCode::SectionReplaced,
                  "Section 'A' replaced by the one opened at line 9 in file: b.dfn (which one "
                  "wins depends on the order)",
                  "a.dfn", 2),
       {"Section 'A' replaced by the one opened at line 9 in file: b.dfn (which one wins "
        "depends on the order)",
        "2", "a.dfn"}},
      {CheckError(FaultCode::ExtensionNotRead, "File not read", "data/items/Staves.DFN"),
       {"File not read", "", "data/items/Staves.DFN"}},
      {CheckError(FaultCode::OutsideCategories, "2 script files not read", "data/old"),
       {"2 script files not read", "", "data/old"}},
  };
  for (const auto& c : cases) {
    const std::string line = faultLine(FaultFormat::Text, "dfncheck", c.warning);
    EXPECT_EQ(warningMatch(line), c.match) << line;
    EXPECT_EQ(match(line), std::nullopt) << line;  // the faults' matcher leaves it
  }
  // The warnings' matcher leaves the faults.
  EXPECT_EQ(warningMatch(faults::headerInSection("A", 2, "a.dfn")), std::nullopt);
  EXPECT_EQ(warningMatch(faults::endOfFileInSection("a.dfn")), std::nullopt);
  EXPECT_EQ(warningMatch("No syntax errors detected in a.dfn"), std::nullopt);
  EXPECT_EQ(warningMatch("Checked 1 script file, 1 section: 0 faults, 1 warning"), std::nullopt);
}

TEST(ProblemMatcher, MatchesNoOtherLine) {
  const std::string lines[] = {
      faults::requiresFileName(),
      faults::cannotProcessCategoryNumber("seven"),
      faults::noSubdirectory(24),
      faults::fileSystem("recursive_directory_iterator::operator++", EACCES),
      faults::cannotWriteOutput(ENOSPC),
      std::string(faults::kOutOfMemory),
      "Checking items...",
      "Checking category: 7",
      "No syntax errors detected in items/a.dfn",
      "No syntax errors detected ",
      "Checked 2 script files, 3 sections: 1 fault, 2 warnings",
      "Warning: Line of blanks loaded at line 4 in file: a.dfn",
      "Section start found before section header at line: x in file: a.dfn",
      "",
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(match(line), std::nullopt) << line;
  }
}

// The matchers of --format=gnu: the first for a fault or a warning of a
// line, the second for any other fault, the third for a warning of a file.
nlohmann::json gnuMatcher(std::size_t index) {
  std::ifstream file(DFN_SOURCE_DIR "/.github/dfncheck-gnu-problem-matcher.json");
  return nlohmann::json::parse(file).at("problemMatcher").at(index).at("pattern").at(0);
}

// The groups of `line` that the gnu matcher `index` names, or nothing.
std::optional<std::map<std::string, std::string>> gnuMatch(std::size_t index,
                                                           const std::string& line) {
  const nlohmann::json pattern = gnuMatcher(index);
  const std::regex regex(pattern.at("regexp").get<std::string>(), std::regex::ECMAScript);
  std::smatch groups;
  if (!std::regex_match(line, groups, regex)) {
    return std::nullopt;
  }
  std::map<std::string, std::string> named;
  for (const char* name : {"file", "line", "column", "severity", "message"}) {
    if (pattern.contains(name)) {
      named[name] = groups[pattern.at(name).get<std::size_t>()];
    }
  }
  return named;
}

TEST(GnuProblemMatcher, PlacesEveryFaultOfALineOnItsLineFromOne) {
  const CheckError faults[] = {
      CheckError(FaultCode::HeaderInSection,
                 faults::headerInSection("A: 1:2: error: x", 7, "a.dfn"), "a.dfn", 7),
      CheckError(FaultCode::InvalidHeader, faults::invalidHeader(0, "d/a b.dfn", "[x"), "d/a b.dfn",
                 0),
      CheckError(FaultCode::EndOfInputInSection, faults::endOfFileInSection("x:y.dfn"), "x:y.dfn",
                 12),
  };
  for (const CheckError& fault : faults) {
    const std::string line = faultLine(FaultFormat::Gnu, "dfncheck", fault);
    const auto named = gnuMatch(0, line);
    ASSERT_TRUE(named) << line;
    EXPECT_EQ(named->at("file"), *fault.path());
    EXPECT_EQ(named->at("line"), std::to_string(*fault.line() + 1));
    EXPECT_EQ(named->at("column"), "1");
    EXPECT_EQ(named->at("severity"), "error");
    EXPECT_EQ(named->at("message"), fault.what());
    EXPECT_EQ(gnuMatch(1, line), std::nullopt) << line;
    EXPECT_EQ(gnuMatch(2, line), std::nullopt) << line;
  }
}

TEST(GnuProblemMatcher, PlacesEveryWarningOnItsLineOrItsFile) {
  const CheckError ofALine(FaultCode::CommentInValue, "Value cut at \"//\": 1:2: warning: x",
                           "d/a:b.dfn", 6);
  const std::string lineWarning = faultLine(FaultFormat::Gnu, "dfncheck", ofALine);
  const auto named = gnuMatch(0, lineWarning);
  ASSERT_TRUE(named) << lineWarning;
  EXPECT_EQ(*named, (std::map<std::string, std::string>{{"file", "d/a:b.dfn"},
                                                        {"line", "7"},
                                                        {"column", "1"},
                                                        {"severity", "warning"},
                                                        {"message", ofALine.what()}}));
  EXPECT_EQ(gnuMatch(1, lineWarning), std::nullopt) << lineWarning;
  EXPECT_EQ(gnuMatch(2, lineWarning), std::nullopt) << lineWarning;

  std::ifstream file(DFN_SOURCE_DIR "/.github/dfncheck-gnu-problem-matcher.json");
  EXPECT_EQ(nlohmann::json::parse(file).at("problemMatcher").at(2).at("severity"), "warning");
  const CheckError ofAFile(FaultCode::ExtensionNotRead, "File not read: 3:4: warning: x",
                           "C:/data/items/a:1.DFN");
  const std::string fileWarning = faultLine(FaultFormat::Gnu, "dfncheck", ofAFile);
  EXPECT_EQ(gnuMatch(2, fileWarning),
            (std::map<std::string, std::string>{{"file", "C:/data/items/a:1.DFN"},
                                                {"message", ofAFile.what()}}));
  EXPECT_EQ(gnuMatch(0, fileWarning), std::nullopt) << fileWarning;
  EXPECT_EQ(gnuMatch(1, fileWarning), std::nullopt) << fileWarning;
}

TEST(GnuProblemMatcher, FaultsOfNoLineMatchTheSecondMatcherOnly) {
  const CheckError faults[] = {
      CheckError(FaultCode::DoesNotExist, faults::doesNotExist("no such.dfn"), "no such.dfn"),
      CheckError(faults::requiresFileName()),
      CheckError(faults::noSubdirectory(24), FaultCode::NoCategory),
  };
  for (const CheckError& fault : faults) {
    const std::string line = faultLine(FaultFormat::Gnu, "dfncheck", fault);
    EXPECT_EQ(gnuMatch(0, line), std::nullopt) << line;
    EXPECT_EQ(gnuMatch(2, line), std::nullopt) << line;
    const auto named = gnuMatch(1, line);
    ASSERT_TRUE(named) << line;
    EXPECT_EQ(named->at("message"), fault.what());
  }
  for (const std::string line :
       {"Checking items...", "No syntax errors detected in a.dfn", "No syntax errors detected "}) {
    EXPECT_EQ(gnuMatch(0, line), std::nullopt) << line;
    EXPECT_EQ(gnuMatch(1, line), std::nullopt) << line;
    EXPECT_EQ(gnuMatch(2, line), std::nullopt) << line;
  }
}

}  // namespace
}  // namespace dfn

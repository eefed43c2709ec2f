// The warnings of a category: a section that replaces another one, a file
// whose extension differs from ".dfn" in case only, a priority name that no
// script file bears, and script files outside every category folder. Each
// trigger beside its nearest non-trigger.
#include "datadir/category_warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "data_tree.h"
#include "datadir/category_check.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/records.h"
#include "script/faults.h"
#include "support/run_program.h"

namespace dfn::testing {
namespace {

// A finding as the tests compare it: code, path, line (when it has one) and
// message.
std::string describe(const CheckError& finding) {
  std::string text(faultCodeName(finding.code()));
  text.append(" ").append(finding.path().value_or(""));
  if (finding.line()) {
    text.append(":").append(std::to_string(*finding.line()));
  }
  return text.append(" ").append(finding.what());
}

std::string replaced(const std::string& path, std::int64_t line, std::string_view key,
                     const std::string& byPath, std::int64_t byLine) {
  return describe(CheckError(FaultCode::SectionReplaced,
                             faults::sectionReplaced(key, byPath, byLine, path != byPath), path,
                             line));
}

std::string extensionNotRead(const std::string& path, std::string_view extension) {
  return describe(
      CheckError(FaultCode::ExtensionNotRead, faults::extensionNotRead(extension), path));
}

std::string unmatched(const std::string& list, std::int64_t line, std::string_view name) {
  return describe(CheckError(FaultCode::PriorityNameUnmatched, faults::priorityNameUnmatched(name),
                             list, line));
}

std::string outside(const std::string& path, std::int64_t files) {
  return describe(CheckError(FaultCode::OutsideCategories, faults::outsideCategories(files), path));
}

CheckOptions everyWarning(unsigned threads = 1, bool allFaults = true) {
  return CheckOptions{allFaults, WarningSet::all(), threads};
}

// The findings of category `number`, on `threads` threads.
std::vector<std::string> findingsOf(const std::string& data, std::int32_t number,
                                    unsigned threads = 1, WarningSet warnings = WarningSet::all()) {
  std::vector<std::string> findings;
  CheckContext context;
  checkCategory(context, data, number, CheckOptions{true, warnings, threads},
                [&](const CheckError& finding) { findings.push_back(describe(finding)); });
  return findings;
}

// The same for every category in turn.
std::vector<std::string> findingsOfAll(const std::string& data, unsigned threads = 1) {
  std::array<std::int32_t, 24> numbers{};
  std::iota(numbers.begin(), numbers.end(), 0);
  std::vector<std::string> findings;
  CheckContext context;
  checkCategories(context, data, numbers, ".dfn", everyWarning(threads),
                  [&](const CheckError& finding) { findings.push_back(describe(finding)); }, {});
  return findings;
}

// The two script files `one` and `two` in `folder`, in the order the walk
// meets them.
std::array<std::string, 2> inWalkOrder(const TempTree& tree, const std::string& folder,
                                       const std::string& one, const std::string& two) {
  const std::vector<std::string> files = scriptFilesInWalkOrder(tree.path(folder));
  const std::string first = tree.path(folder + "/" + one);
  for (const std::string& file : files) {
    if (file == first) {
      return {first, tree.path(folder + "/" + two)};
    }
    if (file == tree.path(folder + "/" + two)) {
      return {file, first};
    }
  }
  return {};
}

// Every regular file below `root`, in the order the walk meets them.
std::vector<std::string> regularFilesInWalkOrder(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files.push_back(entry.path().string());
    }
  }
  return files;
}

constexpr std::string_view kDagger = "[Dagger]\n{\nNAME=dagger\n}\n";

// Every check with warnings of a category gives the same findings on one
// thread and on several.
void expectFindings(const std::string& data, std::int32_t number,
                    const std::vector<std::string>& expected) {
  EXPECT_EQ(findingsOf(data, number, 1), expected);
  EXPECT_EQ(findingsOf(data, number, 4), expected);
}

TEST(SectionReplaced, AcrossTwoFilesAtTheReplacedBraceWhenTheReplacingIsFiled) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/a.dfn", kDagger);
  tree.write("data/items/b.dfn", "// b\n" + std::string(kDagger));
  const auto [first, second] = inWalkOrder(tree, "data/items", "a.dfn", "b.dfn");
  const std::int64_t firstBrace = first.ends_with("a.dfn") ? 1 : 2;
  const std::int64_t secondBrace = 3 - firstBrace;
  expectFindings(data, 0, {replaced(first, firstBrace, "DAGGER", second, secondBrace)});
}

TEST(SectionReplaced, WithinOneFileSaysNothingOfTheListingOrder) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/a.dfn", "[Dagger]\n{\n}\n[DAGGER]\n{\n}\n[Sword]\n{\n}\n");
  const std::string a = tree.path("data/items/a.dfn");
  expectFindings(data, 0, {replaced(a, 1, "DAGGER", a, 4)});
}

// The priority list is how a file is meant to win: its sections replace
// those of unlisted files quietly, but not those of another listed file.
TEST(SectionReplaced, NotWhereAListedFileReplacesAnUnlistedOne) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/priority.nfo", "over.dfn\n");
  tree.write("data/items/base.dfn", kDagger);
  tree.write("data/items/over.dfn", kDagger);
  expectFindings(data, 0, {});
  tree.write("data/items/priority.nfo", "over.dfn\nlast.dfn\n");
  tree.write("data/items/sub/last.dfn", "\n" + std::string(kDagger));
  const std::string over = tree.path("data/items/over.dfn");
  const std::string last = tree.path("data/items/sub/last.dfn");
  const std::vector<std::string> order = scriptFilesInWalkOrder(tree.path("data/items"));
  const bool overFirst =
      std::find(order.begin(), order.end(), over) < std::find(order.begin(), order.end(), last);
  expectFindings(
      data, 0,
      {overFirst ? replaced(over, 1, "DAGGER", last, 2) : replaced(last, 2, "DAGGER", over, 1)});
}

// A file that files a key twice over a section of an earlier file: the
// earlier file's section is replaced by the first one, which the second
// replaces in turn; each where the reading meets it, among the other
// findings of the file, section-replaced last on its line.
TEST(SectionReplaced, ComesInTheOrderOfTheReading) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/one/a.dfn", kDagger);
  tree.write(
      "data/items/one/two/b.dfn",
      "[Dagger]\n{\n} trailing\n[Dagger ]\n{\nNAME=dagger\n}\nDAMGE=3\n[Bow]\n{\nDAMGE=4\n}\n");
  const std::string a = tree.path("data/items/one/a.dfn");
  const std::string b = tree.path("data/items/one/two/b.dfn");
  auto textAfterBrace = describe(
      CheckError(FaultCode::TextAfterBrace, faults::textAfterBrace('}'), b, std::int64_t{2}));
  auto lineOutside = describe(
      CheckError(FaultCode::LineOutsideSection, faults::lineOutsideSection(), b, std::int64_t{7}));
  auto unknown = describe(CheckError(FaultCode::UnknownKey, faults::unknownKey("DAMGE", "DAMAGE"),
                                     b, std::int64_t{10}));
  const std::string withinB = replaced(b, 1, "DAGGER", b, 4);
  if (scriptFilesInWalkOrder(tree.path("data/items")).front() == a) {
    expectFindings(data, 0,
                   {textAfterBrace, replaced(a, 1, "DAGGER", b, 1), withinB, lineOutside, unknown});
  } else {
    expectFindings(data, 0,
                   {textAfterBrace, withinB, lineOutside, unknown, replaced(b, 4, "DAGGER", a, 1)});
  }
}

TEST(SectionReplaced, OnlyWhenAskedFor) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/a.dfn", "[Dagger]\n{\n}\n[Dagger]\n{\n}\n");
  for (const unsigned threads : {1U, 4U}) {
    EXPECT_EQ(findingsOf(data, 0, threads, WarningSet::all().remove(FaultCode::SectionReplaced)),
              std::vector<std::string>{});
  }
}

TEST(ExtensionNotRead, NamesRegularFilesWhoseExtensionDiffersInCaseOnly) {
  DFN_SKIP_UNDER_WINE("no symbolic links");
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  const struct {
    std::string name;
    bool warns;
  } cases[] = {
      {"upper.DFN", true}, {"mixed.Dfn", true}, {"exact.dfn", false}, {"x.dfn.bak", false},
      {".DFN", false},     {"dfn", false},      {"a.DFNX", false},    {"b.DF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempTree own;
    const std::string ownData = plantDataDirectory(own);
    own.write("data/misc/" + c.name, "[A]\n{\n}\n");
    const std::string path = own.path("data/misc/" + c.name);
    const std::vector<std::string> expected =
        c.warns ? std::vector<std::string>{extensionNotRead(path, c.name.substr(c.name.rfind('.')))}
                : std::vector<std::string>{};
    expectFindings(ownData, 4, expected);
  }
  // A folder so named is walked into, not warned of; a link to a file so
  // named is a regular file.
  tree.makeDirectory("data/misc/folder.DFN");
  tree.write("data/misc/folder.DFN/in.dfn", "[In]\n{\n}\n");
  expectFindings(data, 4, {});
  tree.write("data/misc/target.txt", "");
  tree.symlink("data/misc/folder.DFN/link.DFN", "../target.txt");
  expectFindings(data, 4, {extensionNotRead(tree.path("data/misc/folder.DFN/link.DFN"), ".DFN")});
}

TEST(ExtensionNotRead, IsTheExtensionInAnotherCaseOnly) {
  const struct {
    std::string_view name;
    std::string_view extension;
    bool variant;
  } cases[] = {
      {"a.DFN", ".dfn", true},    {"a.dFn", ".dfn", true},     {"a.dfn", ".dfn", false},
      {"a.dfn", ".DFN", true},    {"a.DFN", ".DFN", false},    {"a.b.DFN", ".dfn", true},
      {"a.DFN.x", ".dfn", false}, {".DFN", ".dfn", false},     {"DFN", ".dfn", false},
      {"a.DFNS", ".dfn", false},  {"a.D\xc6N", ".dfn", false}, {"a.", ".dfn", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasCaseVariantExtension(c.name, c.extension), c.variant) << c.name << c.extension;
  }
}

// Where the walk meets the file: after the findings of the files before it.
TEST(ExtensionNotRead, ComesWhereTheWalkMeetsTheFile) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/misc/a/first.dfn", "[A]\n{\n}\n[A]\n{\n}\n");
  tree.write("data/misc/a/b/second.DFN", "");
  tree.write("data/misc/a/b/c/third.dfn", "[C]\n{\n}\n[C]\n{\n}\n");
  const std::string first = tree.path("data/misc/a/first.dfn");
  const std::string second = tree.path("data/misc/a/b/second.DFN");
  const std::string third = tree.path("data/misc/a/b/c/third.dfn");
  const std::map<std::string, std::string> findingOf = {{first, replaced(first, 1, "A", first, 4)},
                                                        {second, extensionNotRead(second, ".DFN")},
                                                        {third, replaced(third, 1, "C", third, 4)}};
  std::vector<std::string> expected;
  for (const std::string& file : regularFilesInWalkOrder(tree.path("data/misc"))) {
    expected.push_back(findingOf.at(file));
  }
  expectFindings(data, 4, expected);
}

TEST(PriorityNameUnmatched, OnePerNameAtItsFirstLineWhenNoScriptFileBearsIt) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/priority.nfo",
             "\n  overides.dfn \r\nmatched.dfn\nOVERIDES.DFN\nUpper.dfn\nfolder.dfn\ndeep.dfn\n");
  tree.write("data/items/matched.dfn", "");
  tree.write("data/items/UPPER.DFN", "");  // no script file: no match
  tree.makeDirectory("data/items/folder.dfn");
  tree.write("data/items/x/y/DEEP.dfn", "");  // names are matched without case
  const std::string list = tree.path("data/items/priority.nfo");
  expectFindings(data, 0,
                 {extensionNotRead(tree.path("data/items/UPPER.DFN"), ".DFN"),
                  unmatched(list, 1, "overides.dfn"), unmatched(list, 4, "Upper.dfn"),
                  unmatched(list, 5, "folder.dfn")});
}

// When the walk has ended: after every file it checked at once, before the
// priority-listed files.
TEST(PriorityNameUnmatched, ComesBeforeTheListedFiles) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/priority.nfo", "last.dfn\nnone.dfn\n");
  tree.write("data/items/last.dfn", "[L]\n{\n}\n[L]\n{\n}\n");
  tree.write("data/items/sub/now.dfn", "[N]\n{\n}\n[N]\n{\n}\n");
  const std::string last = tree.path("data/items/last.dfn");
  const std::string now = tree.path("data/items/sub/now.dfn");
  expectFindings(data, 0,
                 {replaced(now, 1, "N", now, 4),
                  unmatched(tree.path("data/items/priority.nfo"), 1, "none.dfn"),
                  replaced(last, 1, "L", last, 4)});
}

TEST(OutsideCategories, OnePerTopmostFolderOrFileWithTheCount) {
  DFN_SKIP_UNDER_WINE("no symbolic links");
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/old/a.dfn", "");
  tree.write("data/old/items/b.dfn", "");
  tree.write("data/old/c.DFN", "");     // not a script file
  tree.write("data/notes/n.txt", "");   // no script file
  tree.write("data/loose.dfn", "");     // directly in the data directory
  tree.write("data/loose.DFN", "");     // no script file
  tree.symlink("data/alias", "old");    // a link to a folder is not entered
  tree.write("data/items/in.dfn", "");  // inside a category
  tree.write("data/items.dfn", "");     // beside one: outside
  // In the order the data directory lists them: that of the first script
  // file of each in the walk.
  const std::map<std::string, std::string> wanted = {
      {tree.path("data/items.dfn"), outside(tree.path("data/items.dfn"), 1)},
      {tree.path("data/loose.dfn"), outside(tree.path("data/loose.dfn"), 1)},
      {tree.path("data/old"), outside(tree.path("data/old"), 2)}};
  std::vector<std::string> expected;
  for (const std::string& path : scriptFilesInWalkOrder(data)) {
    const std::size_t end = path.find('/', data.size() + 1);
    const auto found = wanted.find(path.substr(0, end));
    if (found != wanted.end() &&
        std::find(expected.begin(), expected.end(), found->second) == expected.end()) {
      expected.push_back(found->second);
    }
  }
  ASSERT_EQ(expected.size(), 3U);
  const std::vector<std::string> all = findingsOfAll(data);
  EXPECT_EQ(all, expected);
  EXPECT_EQ(findingsOfAll(data, 4), all);
  // Only when every category is checked.
  EXPECT_EQ(findingsOf(data, 0), std::vector<std::string>{});
}

// A category whose findings are warnings only is checked without fault: its
// `checked` step runs, as the front ends' success lines need.
TEST(CategoryWarnings, LeaveACategoryChecked) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/a.dfn", "[A]\n{\n}\n[A]\n{\n}\n");
  tree.write("data/npc/b.dfn", "[B]\n{\n}\n}\n");
  for (const bool allFaults : {true, false}) {
    std::vector<std::int32_t> checked;
    const CategorySteps steps{{}, [&](std::int32_t number) { checked.push_back(number); }, {}};
    CheckContext context;
    const std::array<std::int32_t, 2> numbers{0, 1};
    try {
      checkCategories(
          context, data, numbers, ".dfn", everyWarning(1, allFaults),
          [](const CheckError& /*finding*/) {}, steps);
    } catch (const CheckError& /*fault*/) {
    }
    EXPECT_EQ(checked, std::vector<std::int32_t>{0}) << allFaults;
  }
}

// Without allFaults the first fault is raised after the warnings met before
// it, on one thread and on several; the categories after it stay unchecked.
TEST(CategoryWarnings, ComeBeforeTheFaultThatEndsTheCheck) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/items/priority.nfo", "never.dfn\n");
  tree.write("data/items/a/one.dfn", "[A]\n{\n}\n[A]\n{\n}\n");
  tree.write("data/items/a/b/two.dfn", "[B]\n{\n}\n{\n");
  const std::string one = tree.path("data/items/a/one.dfn");
  const std::string two = tree.path("data/items/a/b/two.dfn");
  for (const unsigned threads : {1U, 4U}) {
    SCOPED_TRACE(threads);
    std::vector<std::string> findings;
    CheckContext context;
    try {
      checkCategory(context, data, 0, everyWarning(threads, false),
                    [&](const CheckError& finding) { findings.push_back(describe(finding)); });
      ADD_FAILURE() << "no fault raised";
    } catch (const CheckError& fault) {
      findings.push_back("raised " + describe(fault));
    }
    const std::string fault =
        describe(CheckError(FaultCode::StartBeforeHeader, faults::sectionStartBeforeHeader(3, two),
                            two, std::int64_t{3}));
    const std::vector<std::string> order = scriptFilesInWalkOrder(tree.path("data/items"));
    const std::string oneFinding = replaced(one, 1, "A", one, 4);
    const std::vector<std::string> expected =
        order.front() == one ? std::vector<std::string>{oneFinding, "raised " + fault}
                             : std::vector<std::string>{"raised " + fault};
    EXPECT_EQ(findings, expected);
  }
}

}  // namespace
}  // namespace dfn::testing

// The warnings of a script file: where the server loads something other than
// what the script says. Each trigger beside its nearest line that is quiet,
// the order on one line and across the file, and the warnings with the
// faults, one fault raised or all of them gathered.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/query.h"
#include "script/check_source.h"
#include "support/chunked_source.h"
#include "support/temp_tree.h"

namespace dfn {
namespace {

using namespace std::string_literals;

const std::string kPath = "data/a.dfn";
constexpr std::int32_t kPlain = -1;
constexpr std::int32_t kItem = 0;
constexpr std::int32_t kKeyword = 14;

// A finding as "code@line", with " in PATH" when it is not at kPath and "@-"
// when it has no line.
std::string describe(const CheckError& finding) {
  std::string text(faultCodeName(finding.code()));
  text += '@';
  text += finding.line() ? std::to_string(*finding.line()) : "-";
  if (finding.path() != kPath) {
    text += " in " + finding.path().value_or("(none)");
  }
  return text;
}

struct Outcome {
  std::vector<std::string> findings;  // as reported, in order
  std::string raised;                 // the fault raised, as describe() gives it
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  for (const std::string& finding : outcome.findings) {
    *out << finding << ", ";
  }
  *out << "raised: " << outcome.raised;
}

Outcome check(std::string_view text, std::int32_t category, bool allFaults,
              WarningSet warnings = WarningSet::all()) {
  CheckContext context;
  context.categoryNumber = category;
  CheckOptions options;
  options.allFaults = allFaults;
  options.warnings = warnings;
  Outcome outcome;
  try {
    checkText(context, text, kPath, options,
              [&](const CheckError& finding) { outcome.findings.push_back(describe(finding)); });
  } catch (const CheckError& fault) {
    outcome.raised = describe(fault);
  }
  return outcome;
}

struct Case {
  std::string name;
  std::string text;
  std::int32_t category;
  std::vector<std::string> findings;  // with every fault gathered
};

void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(check(c.text, c.category, true), (Outcome{c.findings, ""})) << c.name;
  }
}

TEST(Warnings, SectionStructure) {
  expectCases({
      {"a second { drops the open section", "[A]\n{\nK=1\n{\n}\n", kPlain, {"section-dropped@3"}},
      {"a { after a closed section: none", "[A]\n{\n}\n[B]\n{\n}\n", kPlain, {}},
      {"a header without {", "[A]\n{\n}\n[B]\n\n", kPlain, {"header-not-opened@3"}},
      {"a header opened after blank lines: none", "[B]\n\n// c\n{\n}\n", kPlain, {}},
      {"entries before the header, between it and {, after }",
       "K=1\n[A]\nL=2\n{\n}\nM=3\n",
       kPlain,
       {"line-outside-section@0", "line-outside-section@2", "line-outside-section@5"}},
      {"notes and end markers without = outside: none",
       "note\n[A]\n{\n}\nEND\n// K=1\n",
       kPlain,
       {}},
      {"text after { and }",
       "[A]\n{ x\n}y\n",
       kPlain,
       {"text-after-brace@1", "text-after-brace@2"}},
      {"a comment, a form feed or a CR after a brace: none", "[A]\n{ // c\n}\f\r\n", kPlain, {}},
      {"text after the header's ]",
       "[A] x\n{\n}\n[B]]\n{\n}\n",
       kPlain,
       {"text-after-header@0", "text-after-header@3"}},
      {"a comment or a CR after ]: none", "[A] // c\n{\n}\n[B]\r\r\n{\n}\n", kPlain, {}},
      {"an empty header",
       "[]\n{\n}\n[ \t]\n{\n}\n",
       kPlain,
       {"empty-header@0", "empty-header@3", "section-replaced@1"}},
      {"text after an empty header comes first",
       "[] x\n{\n}\n",
       kPlain,
       {"text-after-header@0", "empty-header@0"}},
      {"a header with text: none", "[A]\n{\n}\n", kPlain, {}},
  });
}

TEST(Warnings, EntryLines) {
  expectCases({
      {"an empty value under the item rule",
       "[A]\n{\nNAME=\nNAME\n=\n}\n",
       kItem,
       {"entry-dropped@2", "entry-dropped@3", "entry-dropped@4"}},
      {"a Flag key without a value, a blank line under the item rule: none",
       "[A]\n{\nNEWBIE\nnewbie=\n    // c\n}\n",
       kItem,
       {}},
      {"an empty value under the plain rule: none", "[A]\n{\nNAME=\n}\n", kPlain, {}},
      {"no = under the plain and the keyword rule",
       "[A]\n{\nFOO BAR\n}\n[B]\n{\nNAME\n}\n",
       kKeyword,
       {"no-equals@2", "no-equals@6"}},
      {"a Flag key without =: none", "[A]\n{\nNEWBIE\nKillHair\n}\n", kPlain, {}},
      {"no = under the item rule is a dropped entry",
       "[A]\n{\nFOO\n}\n",
       kItem,
       {"entry-dropped@2"}},
      {"a blank key", "[A]\n{\n    // comment\n\t\n}\n", kPlain, {"blank-key@2", "blank-key@3"}},
      {"a comment at the line start: none", "[A]\n{\n// comment\n}\n", kPlain, {}},
      {"// after a : in a value",
       "[A]\n{\nOUTPUT=http://x\nK = a: //x\n}\n",
       kPlain,
       {"comment-in-value@2"}},
      {"// after a digit, after a blank, or with no = before it: none",
       "[A]\n{\nID=0x1F//dagger\nNAME=a //x\nURL=a:  //x\n}\n",
       kPlain,
       {}},
      {"a : with its // before the =", "[A]\n{\nA://=b\n}\n", kPlain, {"no-equals@2"}},
      {"unknown keys one edit away",
       "[A]\n{\nNAMR=1\nNMAE=1\nnamee=1\nINT2=1\nWEIGHTS=1\n}\n",
       kItem,
       {"unknown-key@2", "unknown-key@3", "unknown-key@4", "unknown-key@5", "unknown-key@6"}},
      {"a 3-byte key, a key two edits away, a known key in lower case: none",
       "[A]\n{\nNAM=1\nNAMERS=1\nname=1\nXYZZY=1\n}\n",
       kItem,
       {}},
      {"unknown keys outside the item rule: none", "[A]\n{\nNAMR=1\n}\n", kKeyword, {}},
      {"a dropped entry is no unknown key", "[A]\n{\nNAMR=\n}\n", kItem, {"entry-dropped@2"}},
      {"the warnings of one entry line in order",
       "[A]\n{\nNAMR=http://x\n}\n",
       kItem,
       {"comment-in-value@2", "unknown-key@2"}},
  });
}

TEST(Warnings, Bytes) {
  const std::string overLong(3000, 'x');
  expectCases({
      {"NUL bytes: one warning at the first line, counting all",
       "[A]\n{\nK=a\0b\n}\nx\0\nL=c\0\n"s,
       kPlain,
       {"nul-byte@2", "line-outside-section@5"}},
      {"an over-long line with a NUL does not count",
       "[A]\n" + overLong + "\0\n"s,
       kPlain,
       {"line-too-long@1", "header-not-opened@0"}},
      {"a Ctrl-Z with text after it", "[A]\n{\n}\n\x1ajunk", kPlain, {"end-of-file-byte@3"}},
      {"a Ctrl-Z inside the last line", "[A]\n{\n}\nab\x1a\x1a", kPlain, {"end-of-file-byte@3"}},
      {"a Ctrl-Z with only line ends after it: none", "[A]\n{\n}\n\x1a\r\n\n", kPlain, {}},
      {"a Ctrl-Z at the very end: none", "[A]\n{\n}\n\x1a", kPlain, {}},
      {"NULs after the Ctrl-Z do not count",
       "x\0\n\x1a\0\n"s,
       kPlain,
       {"nul-byte@0", "end-of-file-byte@1"}},
      {"a byte order mark makes line 0 ordinary and quiet",
       "\xEF\xBB\xBF[A]\n{\n}\n",
       kPlain,
       {"byte-order-mark@0", "start-before-header@1", "end-before-header@2"}},
      {"no line-outside-section on line 0 after a byte order mark",
       "\xEF\xBB\xBFK=1\nL=2\n",
       kPlain,
       {"byte-order-mark@0", "line-outside-section@1"}},
      {"a byte order mark and a NUL on line 0",
       "\xEF\xBB\xBF\0\n"s,
       kPlain,
       {"byte-order-mark@0", "nul-byte@0"}},
      {"two bytes of a byte order mark: none", "\xEF\xBBK=1\n", kPlain, {"line-outside-section@0"}},
      {"UTF-16 is the file's only warning, its faults stay",
       "\xFF\xFE[\0A\0]\0\n\0K=1\n}\n[A] x\n{\n"s,
       kPlain,
       {"utf-16@0", "end-before-header@2", "end-of-input-in-section@4"}},
      {"UTF-16, big-endian", "\xFE\xFF\0[\0A\0]\n"s, kPlain, {"utf-16@0"}},
      {"FF alone: none", "\xFFK=1\n", kPlain, {"line-outside-section@0"}},
  });
}

TEST(Warnings, ByteWarningsOfAnOverLongFirstLine) {
  const std::string overLong(3000, 'x');
  expectCases({
      {"a byte order mark before the fault",
       "\xEF\xBB\xBF" + overLong + "\nK=1\n",
       kPlain,
       {"byte-order-mark@0", "line-too-long@0", "line-outside-section@1"}},
      {"UTF-16 before the fault",
       "\xFF\xFE" + overLong + "\nK=1\n",
       kPlain,
       {"utf-16@0", "line-too-long@0"}},
  });
}

TEST(Warnings, OrderAtTheEnd) {
  expectCases({
      {"end-of-file-byte before header-not-opened",
       "[A]\n\x1ax",
       kPlain,
       {"end-of-file-byte@1", "header-not-opened@0"}},
      {"end-of-file-byte before the end of input in a section",
       "[A]\n{\n\x1ax",
       kPlain,
       {"end-of-file-byte@2", "end-of-input-in-section@1"}},
  });
}

TEST(Warnings, SectionReplacedInOneFile) {
  expectCases({
      {"the same key twice: at the replaced section's {",
       "[A]\n{\n}\n[a]\n{\n} x\0\n"s,
       kPlain,
       {"nul-byte@5", "text-after-brace@5", "section-replaced@1"}},
      {"two keys: none", "[A]\n{\n}\n[B]\n{\n}\n", kPlain, {}},
      {"a dropped section is not filed, so nothing is replaced",
       "[A]\n{\n{\n}\n",
       kPlain,
       {"section-dropped@2"}},
  });
}

TEST(Warnings, AFaultingLineGivesOnlyItsNulByte) {
  expectCases({
      {"a header in a section with text and a NUL",
       "[A]\n[B] x\0\n"s,
       kPlain,
       {"nul-byte@1", "header-in-section@1", "header-not-opened@0"}},
      {"a { before any header with text", "{ x\n", kPlain, {"start-before-header@0"}},
      {"a } before any header with text", "} x\n", kPlain, {"end-before-header@0"}},
      {"an invalid header with =", "[A=1\n", kPlain, {"invalid-header@0"}},
  });
}

TEST(Warnings, EntriesOfADroppedOrUnclosedSectionAreReported) {
  expectCases({
      {"dropped", "[A]\n{\nFOO\n{\n}\n", kPlain, {"no-equals@2", "section-dropped@3"}},
      {"never closed", "[A]\n{\nFOO\n", kPlain, {"no-equals@2", "end-of-input-in-section@1"}},
  });
}

TEST(Warnings, OneFaultIsRaisedAfterTheWarningsBeforeIt) {
  const std::string text = "K=1\n}\nL=2\n";
  EXPECT_EQ(check(text, kPlain, false),
            (Outcome{{"line-outside-section@0"}, "end-before-header@1"}));
  EXPECT_EQ(
      check(text, kPlain, true),
      (Outcome{{"line-outside-section@0", "end-before-header@1", "line-outside-section@2"}, ""}));
}

TEST(Warnings, NulBytesAreCountedAlsoAfterTheFaultThatEndsTheCheck) {
  const std::string text = "}\0\n\0\n"s + std::string(3000, 'y') + "\0\n\0\n\x1a\0\n"s;
  CheckContext context;
  CheckOptions options;
  options.warnings = WarningSet::all();
  std::vector<std::string> messages;
  EXPECT_THROW(checkText(context, text, kPath, options,
                         [&](const CheckError& finding) { messages.push_back(finding.what()); }),
               CheckError);
  EXPECT_EQ(messages, std::vector<std::string>{
                          "NUL byte: the rest of the line is not read (3 lines hold one)"});
}

TEST(Warnings, OnlyTheWarningsAskedFor) {
  const std::string text = "K=1\n[A] x\n{\nFOO\n    // c\n}\n";
  EXPECT_EQ(check(text, kPlain, true, WarningSet().add(FaultCode::BlankKey)),
            (Outcome{{"blank-key@4"}, ""}));
  EXPECT_EQ(check(text, kPlain, true, WarningSet::none()), (Outcome{{}, ""}));
  EXPECT_EQ(check("}\n", kPlain, true, WarningSet::none()), (Outcome{{"end-before-header@0"}, ""}));
  EXPECT_EQ(check("}\n", kPlain, false, WarningSet::none()), (Outcome{{}, "end-before-header@0"}));
  // A UTF-16 file is quiet also when utf-16 is not asked for.
  EXPECT_EQ(check("\xFF\xFEK=1\n", kPlain, true, WarningSet::all().remove(FaultCode::Utf16)),
            (Outcome{{}, ""}));
}

// Every message, byte for byte.
TEST(Warnings, Messages) {
  struct MessageCase {
    std::string text;
    std::int32_t category;
    std::string message;  // of the first finding
  };
  const std::vector<MessageCase> cases = {
      {"[Dagger]\n\n{\n{\n", kPlain,
       "Section 'Dagger' opened at line 2 dropped with its entries by a second \"{\" (end it "
       "with \"}\" first)"},
      {"[Dagger]\n", kPlain,
       "Header 'Dagger' not loaded: the file ends before its \"{\" (open the section or remove "
       "it)"},
      {"K=1\n", kPlain,
       "Line outside any section ignored (entries go between a section's \"{\" and \"}\")"},
      {"[A]\n{ x\n}\n", kPlain, "Text after \"{\" ignored (put it on a line of its own)"},
      {"[A]\n{\n}x\n", kPlain, "Text after \"}\" ignored (put it on a line of its own)"},
      {"[A] x\n{\n}\n", kPlain,
       "Text after the header's \"]\" ignored (make it a comment with \"//\")"},
      {"[]\n{\n}\n", kPlain,
       "Empty header: the section is filed under the empty name (write its name between the "
       "brackets)"},
      {"[A]\n{\nName = \n}\n", kItem,
       "Entry 'Name' without a value not loaded (in this category only flag keys load without "
       "one)"},
      {"[A]\n{\nFOO BAR\n}\n", kPlain,
       "Line without \"=\" loaded as the key 'FOO BAR' with an empty value (write key=value)"},
      {"[A]\n{\n  // c\n}\n", kPlain,
       "Line of blanks loaded as an entry with a blank key (remove the blanks, also those before "
       "a comment)"},
      {"[A]\n{\nOUTPUT = http://example.org/page\n}\n", kPlain,
       "Value cut at \"//\", which starts a comment even inside a value: loaded as 'http:'"},
      {"[A]\n{\nnamr=x\n}\n", kItem, "Unknown key 'namr' loaded under no tag (did you mean NAME?)"},
      {"[A]\n{\nINT2=1\n}\n", kItem, "Unknown key 'INT2' loaded under no tag (did you mean INT?)"},
      {"a\0\n"s, kPlain, "NUL byte: the rest of the line is not read (1 line holds one)"},
      {"\x1a.", kPlain,
       "Ctrl-Z byte ends the reading: the text after it is not read (remove the byte)"},
      {"\xEF\xBB\xBF", kPlain,
       "Byte order mark read as text of line 0, so a header there is no header (save the file "
       "without it)"},
      {"\xFF\xFE", kPlain,
       "UTF-16 file read byte by byte: nothing in it loads as written (save it as UTF-8 without "
       "a byte order mark)"},
      {"[Iron_Dagger]\n{\n}\n[IRON_DAGGER]\n\n{\n}\n", kPlain,
       "Section 'IRON_DAGGER' replaced by the one opened at line 5 in file: data/a.dfn"},
  };
  for (const MessageCase& c : cases) {
    CheckContext context;
    context.categoryNumber = c.category;
    CheckOptions options;
    options.allFaults = true;
    options.warnings = WarningSet::all();
    std::vector<std::string> messages;
    checkText(context, c.text, kPath, options,
              [&](const CheckError& finding) { messages.push_back(finding.what()); });
    ASSERT_FALSE(messages.empty()) << c.message;
    EXPECT_EQ(messages.front(), c.message);
  }
}

TEST(Warnings, WarningsCarryTheirSeverityPathAndLine) {
  CheckContext context;
  CheckOptions options;
  options.warnings = WarningSet::all();
  std::vector<CheckError> findings;
  checkText(context, "K=1\n", kPath, options,
            [&](const CheckError& finding) { findings.push_back(finding); });
  ASSERT_EQ(findings.size(), 1U);
  EXPECT_EQ(findings[0].severity(), Severity::Warning);
  EXPECT_EQ(findings[0].code(), FaultCode::LineOutsideSection);
  EXPECT_EQ(findings[0].path(), kPath);
  EXPECT_EQ(findings[0].line(), 0);
}

TEST(Warnings, ASectionReplacedFromAnotherFileNamesBoth) {
  CheckContext context;
  CheckOptions options;
  options.warnings = WarningSet::all();
  std::vector<CheckError> findings;
  const FaultReport report = [&](const CheckError& finding) { findings.push_back(finding); };
  checkText(context, "[iron_dagger]\n{\n}\n", "items/a.dfn", options, report);
  checkText(context, "\n[Iron_Dagger]\n{\n}\n", "items/b.dfn", options, report);
  ASSERT_EQ(findings.size(), 1U);
  EXPECT_EQ(findings[0].code(), FaultCode::SectionReplaced);
  EXPECT_EQ(findings[0].path(), "items/a.dfn");
  EXPECT_EQ(findings[0].line(), 1);
  EXPECT_EQ(std::string(findings[0].what()),
            "Section 'IRON_DAGGER' replaced by the one opened at line 2 in file: items/b.dfn "
            "(which one wins depends on the order in which the file system lists the files)");
  // The replacing section is the one filed.
  EXPECT_EQ(findSection(context.sectionStore, "IRON_DAGGER")->filePath(), "items/b.dfn");
}

TEST(Warnings, AFileThatCannotBeOpenedGivesItsFaultOnly) {
  CheckContext context;
  CheckOptions options;
  options.warnings = WarningSet::all();
  options.allFaults = true;
  std::vector<std::string> findings;
  const FaultReport report = [&](const CheckError& finding) {
    findings.push_back(describe(finding));
  };
  checkFile(context, "no/such/file.dfn", options, report);
  EXPECT_EQ(findings, std::vector<std::string>{"cannot-open@- in no/such/file.dfn"});
  options.allFaults = false;
  findings.clear();
  EXPECT_THROW(checkFile(context, "no/such/file.dfn", options, report), CheckError);
  EXPECT_TRUE(findings.empty());
}

TEST(Warnings, CheckFileReadsTheFilesBytes) {
  testing::TempTree tree;
  const std::string path = tree.write("a.dfn", "\xEF\xBB\xBF[A]\n{\n}\n\x1a junk");
  CheckContext context;
  CheckOptions options;
  options.warnings = WarningSet::all();
  std::vector<std::string> findings;
  EXPECT_THROW(checkFile(context, path, options,
                         [&](const CheckError& finding) {
                           findings.push_back(std::string(faultCodeName(finding.code())) + "@" +
                                              std::to_string(finding.line().value_or(-1)));
                         }),
               CheckError);
  // Line 1's "{" has no header, as line 0 was no header line; the Ctrl-Z
  // after that fault goes unreported.
  EXPECT_EQ(findings, std::vector<std::string>{"byte-order-mark@0"});
}

TEST(Warnings, AReadErrorKeepsTheWarningsBeforeIt) {
  for (const bool allFaults : {false, true}) {
    testing::ChunkedSource source("K=1\n[A]\n{\nFOO\n", {3}, /*failAtEnd=*/true);
    CheckContext context;
    CheckOptions options;
    options.allFaults = allFaults;
    options.warnings = WarningSet::all();
    std::vector<CheckError> findings;
    std::string raised;
    try {
      checkSource(context, source, kPath, options, findings);
    } catch (const CheckError& fault) {
      raised = describe(fault);
    }
    std::vector<std::string> described;
    for (const CheckError& finding : findings) {
      described.push_back(describe(finding));
    }
    if (allFaults) {
      EXPECT_EQ(described, (std::vector<std::string>{"line-outside-section@0", "no-equals@3",
                                                     "cannot-read@-"}));
      EXPECT_EQ(raised, "");
    } else {
      EXPECT_EQ(described, (std::vector<std::string>{"line-outside-section@0", "no-equals@3"}));
      EXPECT_EQ(raised, "cannot-read@-");
    }
  }
}

TEST(Warnings, ACtrlZFarBeforeTheEndIsFoundAcrossReads) {
  const std::string text = "[A]\n{\n}\n\x1a" + std::string(600000, '\n');
  for (const std::string& tail : {""s, "\r\n"s, "x"s}) {
    for (const std::size_t chunk : {std::size_t{1000}, std::size_t{1} << 20}) {
      testing::ChunkedSource source(text + tail, {chunk});
      CheckContext context;
      CheckOptions options;
      options.warnings = WarningSet::all();
      std::vector<CheckError> findings;
      checkSource(context, source, kPath, options, findings);
      EXPECT_EQ(findings.size(), tail == "x" ? 1U : 0U) << chunk;
    }
  }
}

// Records, for each section filed, how many findings came before it.
class CountingFiler final : public SectionFiler {
 public:
  explicit CountingFiler(const std::vector<CheckError>& findings) : findings_(findings) {}
  void file(std::string key, const DataSection& /*section*/) override {
    filed.push_back(key + "@" + std::to_string(findings_.size()));
  }
  std::vector<std::string> filed;

 private:
  const std::vector<CheckError>& findings_;
};

TEST(Warnings, AFilerIsCalledAfterTheFindingsOfTheEndLine) {
  CheckContext context;
  CheckOptions options;
  options.allFaults = true;
  options.warnings = WarningSet::all();
  std::vector<CheckError> findings;
  CountingFiler filer(findings);
  StringSource source("[A]\n{\n} x\nK=1\n[A]\n{\n}\n");
  checkSource(context, filer, source, kPath, options, findings);
  EXPECT_EQ(filer.filed, (std::vector<std::string>{"A@1", "A@2"}));
  // No section-replaced: the filer's store is not known.
  EXPECT_EQ(findings.size(), 2U);
}

TEST(Warnings, TheLoadedStoreIsTheSameWithWarnings) {
  const std::string text = "[A]\n{\nNAMR=1\n  // c\n{\nK=v\n}\n[b]\n{\nX\n}\n";
  for (const std::int32_t category : {kPlain, kItem, kKeyword}) {
    CheckContext plain;
    plain.categoryNumber = category;
    checkText(plain, text, kPath);
    CheckContext warned;
    warned.categoryNumber = category;
    CheckOptions options;
    options.warnings = WarningSet::all();
    checkText(warned, text, kPath, options, [](const CheckError&) {});
    ASSERT_EQ(plain.sectionStore.size(), warned.sectionStore.size());
    for (const auto& [key, section] : plain.sectionStore) {
      const auto other = findSection(warned.sectionStore, key);
      ASSERT_NE(other, nullptr);
      EXPECT_EQ(section->lineNumber(), other->lineNumber());
      EXPECT_EQ(section->entryCount(), other->entryCount());
    }
  }
}

}  // namespace
}  // namespace dfn

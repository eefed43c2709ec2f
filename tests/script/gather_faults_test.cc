// The fault-gathering checker: every fault of a text in order, each the one
// the raising checker gives once the lines of the faults before it are made
// empty, with its code, path and line.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/query.h"
#include "script/check_source.h"
#include "support/chunked_source.h"

namespace dfn {
namespace {

// Checks the mode in which the checker collects its faults in a list instead of throwing the first
// one. Fixed texts compare the code, line and message of each fault, and further tests cover the
// filed sections, long lines split between reads, and files that cannot be opened or read. A
// generated test then ties both modes together: it empties the faulty lines one after another and
// asks the throwing checker for its first fault each time.
const std::string kPath = "data/a.dfn";

// A fault reduced to the parts that can be compared. `line` is empty for a fault that belongs to
// no line.
struct Expected {
  std::string code;
  std::optional<std::int64_t> line;
  std::string message;
};

std::vector<Expected> described(const std::vector<CheckError>& faults) {
  std::vector<Expected> result;
  for (const CheckError& fault : faults) {
    result.push_back({std::string(faultCodeName(fault.code())), fault.line(), fault.what()});
    // The path is the same for every fault, so it is checked here and left out of the expected
    // rows. The texts therefore have to be checked under kPath.
    EXPECT_EQ(fault.path(), kPath);
  }
  return result;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.code == b.code && a.line == b.line && a.message == b.message;
}

// GoogleTest finds this function by its name and argument type and uses it in failure output;
// without it a mismatch would be shown as raw bytes. A missing line is printed as "-".
void PrintTo(const Expected& e, std::ostream* out) {
  *out << e.code << " @" << (e.line ? std::to_string(*e.line) : "-") << ": " << e.message;
}

// The shared middle of the messages. The text before it stays with the caller, because one message
// has "at line " and the others "at line: ".
std::string at(std::int64_t line) { return std::to_string(line) + " in file: " + kPath; }

struct Case {
  std::string name;
  std::string text;
  std::vector<Expected> faults;
};

TEST(CheckTextAll, GathersEveryFaultWithItsCodeAndLine) {
  const std::string overLong(3000, 'x');
  const std::vector<Case> cases = {
      {"clean", "[A]\n{\nNAME=x\n}\n", {}},
      {"empty", "", {}},
      {"each line fault once, the end of input last",
       "}\n{\n[A\n[A]\n[B]\n{\nK=v\n",
       {{"end-before-header", 0, "Section end found before section header at line: " + at(0)},
        {"start-before-header", 1, "Section start found before section header at line: " + at(1)},
        {"invalid-header", 2, "Invalid header found at line: " + at(2) + " header was: [A"},
        {"header-in-section", 4,
         "Section header found while in section or after sectionheader 'A' at line " + at(4)},
        {"end-of-input-in-section", 5, "End of file before closing section found: " + kPath}}},
      {"an over-long line is one line and checking goes on",
       "[A]\n{\n" + overLong + "\n}\n}\n",
       {{"line-too-long", 2, "Line longer than 2047 characters at line: " + at(2)},
        {"end-before-header", 4, "Section end found before section header at line: " + at(4)}}},
      {"an over-long last line without a line end",
       "[A]\n" + overLong,
       {{"line-too-long", 1, "Line longer than 2047 characters at line: " + at(1)}}},
      {"the end of input names the open section's brace line",
       "[A]\n\n\n{\n",
       {{"end-of-input-in-section", 3, "End of file before closing section found: " + kPath}}},
  };
  for (const Case& c : cases) {
    CheckContext context;
    EXPECT_EQ(described(checkTextAll(context, c.text, kPath)), c.faults) << c.name;
  }
}

TEST(CheckTextAll, FilesTheSectionsAroundTheFaults) {
  CheckContext context;
  const auto faults = checkTextAll(context, "[A]\n{\nK=1\n[X]\n}\n}\n[B]\n{\n}\n", kPath);
  ASSERT_EQ(faults.size(), 2U);
  EXPECT_NE(findSection(context.sectionStore, "A"), nullptr);
  EXPECT_NE(findSection(context.sectionStore, "B"), nullptr);
}

TEST(CheckTextAll, GoesOnPastAnOverLongLineSplitAcrossReads) {
  const std::string text = "[A]\n{\n" + std::string(300000, 'y') + "\r\n}\n}\n";
  // The first two sizes spread the long line over many reads, while the last, 1048576, is larger
  // than the whole text.
  for (const std::size_t chunk : {std::size_t{1000}, std::size_t{4096}, std::size_t{1} << 20}) {
    testing::ChunkedSource source(text, {chunk});
    CheckContext context;
    std::vector<CheckError> faults;
    checkSource(context, source, kPath, &faults);
    ASSERT_EQ(faults.size(), 2U) << chunk;
    EXPECT_EQ(faults[0].code(), FaultCode::LineTooLong);
    EXPECT_EQ(faults[1].line(), 4);
  }
}

TEST(CheckTextAll, AFailedReadEndsTheList) {
  // The section is still open when the read fails. The list must end with the read fault and not
  // add one for a missing closing brace.
  testing::ChunkedSource source("}\n[A]\n{\n", {3}, /*failAtEnd=*/true);
  CheckContext context;
  std::vector<CheckError> faults;
  checkSource(context, source, kPath, &faults);
  ASSERT_EQ(faults.size(), 2U);
  EXPECT_EQ(faults[0].code(), FaultCode::EndBeforeHeader);
  EXPECT_EQ(faults[1].code(), FaultCode::CannotRead);
  EXPECT_EQ(std::string(faults[1].what()), "Can not read file: " + kPath);
  // A failed read belongs to no line.
  EXPECT_EQ(faults[1].line(), std::nullopt);
}

TEST(CheckFileAll, AFileThatCannotBeOpenedIsItsOneFault) {
  CheckContext context;
  const auto faults = checkFileAll(context, "no/such/file.dfn");
  ASSERT_EQ(faults.size(), 1U);
  EXPECT_EQ(faults[0].code(), FaultCode::CannotOpen);
  EXPECT_EQ(std::string(faults[0].what()), "Can not open file: no/such/file.dfn");
  EXPECT_EQ(faults[0].path(), "no/such/file.dfn");
}

// The raising checker's fault on `lines`, or nothing when it passes.
std::optional<CheckError> firstFault(const std::vector<std::string>& lines) {
  // Gives every line an end, the last one too, exactly as the generated test builds its own text.
  // Otherwise the two checks would not see the same input.
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  try {
    CheckContext context;
    checkText(context, text, kPath);
    return std::nullopt;
  } catch (const CheckError& error) {
    return error;
  }
}

// The rule itself, on generated texts: each gathered fault is what checkText
// raises once the lines of the gathered faults before it are empty.
TEST(CheckTextAll, EachFaultIsTheFirstOnceTheLinesBeforeItAreEmpty) {
  // Valid and faulty headers, both braces, an entry, empty and comment lines, and one line above
  // the limit of 2047. Drawing from so few pieces makes sections open and close often.
  const std::vector<std::string> pieces = {
      "[A]", "[B] tail", "[", "]x[", "{", "}", "K=v", "", "// c", "  ", std::string(2100, 'z')};
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    // From 0 to 11 lines, so the empty text is covered too.
    std::vector<std::string> lines(random() % 12);
    for (std::string& line : lines) {
      line = pieces[random() % pieces.size()];
    }
    std::string text;
    for (const std::string& line : lines) {
      text += line + "\n";
    }
    CheckContext context;
    const std::vector<CheckError> gathered = checkTextAll(context, text, kPath);
    std::vector<std::string> blanked = lines;
    for (const CheckError& fault : gathered) {
      const auto expected = firstFault(blanked);
      ASSERT_TRUE(expected.has_value()) << text;
      ASSERT_STREQ(fault.what(), expected->what()) << text;
      ASSERT_EQ(fault.code(), expected->code()) << text;
      // The end-of-input fault is not caused by a line that could be emptied. Its line number is
      // that of the opening brace, and emptying that would change the section itself.
      if (fault.code() != FaultCode::EndOfInputInSection) {
        blanked[static_cast<std::size_t>(*fault.line())].clear();
      }
    }
    // With all faulty lines empty the text has to pass, or the gathering check missed a fault. The
    // exception is an unclosed section, whose fault remains because no line was emptied for it.
    ASSERT_FALSE(firstFault(blanked).has_value() &&
                 (gathered.empty() || gathered.back().code() != FaultCode::EndOfInputInSection))
        << text;
  }
}

TEST(FaultCodeName, NamesEveryCodeDistinctly) {
  // The names are written out as text, so renaming one fails here. A new code needs its own row,
  // since the loop sees only the codes listed.
  const std::vector<std::pair<FaultCode, std::string>> names = {
      {FaultCode::HeaderInSection, "header-in-section"},
      {FaultCode::InvalidHeader, "invalid-header"},
      {FaultCode::StartBeforeHeader, "start-before-header"},
      {FaultCode::EndBeforeHeader, "end-before-header"},
      {FaultCode::LineTooLong, "line-too-long"},
      {FaultCode::EndOfInputInSection, "end-of-input-in-section"},
      {FaultCode::CannotOpen, "cannot-open"},
      {FaultCode::CannotRead, "cannot-read"},
      {FaultCode::DoesNotExist, "does-not-exist"},
      {FaultCode::CategoryMissing, "category-missing"},
      {FaultCode::NoCategory, "no-category"},
      {FaultCode::FileSystem, "file-system"},
      {FaultCode::Usage, "usage"},
      {FaultCode::OutOfMemory, "out-of-memory"},
      {FaultCode::CannotWriteOutput, "cannot-write-output"},
  };
  for (const auto& [code, name] : names) {
    EXPECT_EQ(faultCodeName(code), name);
  }
}

}  // namespace
}  // namespace dfn

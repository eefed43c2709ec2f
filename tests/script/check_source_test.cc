// The section state machine: which texts pass and the exact fault of each
// that does not, with LF and CR-LF line ends and any read chunking.
#include "script/check_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"
#include "support/chunked_source.h"

namespace dfn {
namespace {

// Feeds small texts to the checker and compares the exact fault message, or "pass", with a shared
// table. Three tests walk the same table: as written, with CR-LF line ends, and read in small
// chunks, so a new row is covered in all three ways. The helpers build the expected messages,
// whose line numbers count from zero. The remaining tests cover a failed read, the reuse of one
// context and very large line numbers.
const std::string kPath = "data/some file.dfn";

// The fault message of checking `text`, or "pass".
template <typename Check>
std::string outcomeOf(Check check) {
  // Only CheckError becomes an outcome. Another exception type leaves this function and fails the
  // test instead of being compared as text.
  try {
    check();
    return "pass";
  } catch (const CheckError& error) {
    return error.what();
  }
}

// Puts a CR before every LF, even one that already has a CR. A text with CR-LF ends would get CR
// CR LF, so the caller has to leave such texts out.
std::string withCrLf(const std::string& text) {
  std::string converted;
  for (const char c : text) {
    if (c == '\n') {
      converted += '\r';
    }
    converted += c;
  }
  return converted;
}

std::string header1(const std::string& header, int line) {
  return "Section header found while in section or after sectionheader '" + header + "' at line " +
         std::to_string(line) + " in file: " + kPath;
}
// `cleaned` is the line without its comment and outer blanks, so "  [A // note" is reported as
// "[A". The path stands before it, not at the end.
std::string invalid2(int line, const std::string& cleaned) {
  return "Invalid header found at line: " + std::to_string(line) + " in file: " + kPath +
         " header was: " + cleaned;
}
std::string start3(int line) {
  return "Section start found before section header at line: " + std::to_string(line) +
         " in file: " + kPath;
}
std::string end4(int line) {
  return "Section end found before section header at line: " + std::to_string(line) +
         " in file: " + kPath;
}
// The one section fault whose message gives no line number.
const std::string kEof5 = "End of file before closing section found: " + kPath;
std::string tooLong(int line) {
  return "Line longer than 2047 characters at line: " + std::to_string(line) + " in file: " + kPath;
}

// One row of the table: a label for failure output, the file's bytes, and the expected message or
// "pass".
struct Case {
  std::string name;
  // A text with a NUL inside has to be built with an explicit length, since a plain literal would
  // be cut at the NUL. "[A\0]\n" is 5 characters.
  std::string text;
  std::string outcome;
};

// The longest line that passes; one more character gives the over-long fault.
const std::string k2047(2047, 'x');

const std::vector<Case>& cases() {
  // Built once, on the first call, and shared by the tests that walk it. Being local, it is also
  // built after the namespace constants its rows use.
  static const std::vector<Case> table = {
      // Passing files and the three states.
      {"empty file", "", "pass"},
      {"blank and comment lines only", "\n   \n// c\n\t\v\n", "pass"},
      {"ordinary lines outside sections", "text\nmore=1\n", "pass"},
      {"one section", "[A]\n{\nNAME=x\n}\n", "pass"},
      {"two sections", "[A]\n{\n}\n[B]\n{\n}\n", "pass"},
      {"header pending at the end", "[A]\n{\n}\n[B]", "pass"},
      {"header alone", "[A]\n", "pass"},
      {"lines between header and brace", "[A]\nignored\n\n// c\n{\n}\n", "pass"},
      {"double opening brace", "[A]\n{\n{\n}\n", "pass"},
      {"text after the braces", "[A]\n{ x\n} x\n", "pass"},
      {"blanks before the braces", "[A]\n\t{\n\v }\n", "pass"},
      {"header with a comment", "[Item] // note\n{\n}\n", "pass"},
      {"empty header", "[]\n{\n}\n", "pass"},
      {"brackets inside an entry", "[A]\n{\nX=[y\n}\n", "pass"},
      {"comment hides a brace", "[A]\n{\n// }\n}\n", "pass"},
      {"0x1A after the section", "[A]\n{\n}\n\x1A{\n", "pass"},
      {"a 2047-character line is read whole", "[A]\n{\n" + k2047 + "\n}\n", "pass"},
      {"a 2047-character header line", "[" + std::string(2045, 'h') + "]\n{\n}\n", "pass"},
      {"NUL ends a line", std::string("[A]\n{\n}\0{\n", 10), "pass"},

      // Fault 1: a header while one is pending or open.
      {"header after header", "[A]\n[B]\n", header1("A", 1)},
      {"header in a section", "[A]\n{\n[B]\n", header1("A", 2)},
      {"header as written, trimmed", "[ Mixed Case ]\n\n[B]\n", header1("Mixed Case", 2)},
      {"invalid header while pending", "[A]\n[B\n", header1("A", 1)},
      {"empty header pending", "[]\n[B]\n", header1("", 1)},

      // Fault 2: no closing bracket.
      {"invalid header", "\n\n\n[A\n", invalid2(3, "[A")},
      {"invalid header, cleaned", "\n\n\n  [A // note\n", invalid2(3, "[A")},
      {"invalid header with a lone CR", "[A \rx\n", invalid2(0, "[A \rx")},
      {"CR-LF is no part of the line", "\n[A \r\n", invalid2(1, "[A")},
      {"NUL hides the bracket", std::string("[A\0]\n", 5), invalid2(0, "[A")},
      {"bracket only in the comment", "[A //]\n", invalid2(0, "[A")},

      // Fault 3: an opening brace before any header.
      {"brace first", "{\n", start3(0)},
      {"brace after a closed section", "[A]\n{\n}\n{\n", start3(3)},
      {"byte-order mark before the header", "\xEF\xBB\xBF[A]\n{\n}\n", start3(1)},
      {"form feed before the header", "\f[A]\n{\n}\n", start3(1)},
      {"CR before the header", "\r[A]\n{\n", start3(1)},
      {"after blank and comment lines", "\n// c\n   \n\t\n{\n", start3(4)},

      // Fault 4: a closing brace with no open section.
      {"closing brace first", "}\n", end4(0)},
      {"closing brace while pending", "[A]\n}\n", end4(1)},
      {"second closing brace", "[A]\n{\n}\n}\n", end4(3)},
      {"CR before the opening brace", "[A]\n\r{\n}\n", end4(2)},

      // Fault 5: the end of the file in an open section.
      {"no closing brace", "[A]\n{\n", kEof5},
      {"entries but no closing brace", "[A]\n{\nNAME=x\n", kEof5},
      {"form feed before the closing brace", "[A]\n{\n\f}\n", kEof5},
      {"0x1A in the section", "[A]\n{\n\x1A}\n", kEof5},
      {"closing brace behind a comment", "[A]\n{\n//}\n", kEof5},

      // An over-long line, raised when read, before it is handled.
      {"2048 characters", "[A]\n{\n}\n" + std::string(2048, 'z') + "\n", tooLong(3)},
      {"3000 characters, more after", "a\n" + std::string(3000, 'z') + "\n{\n", tooLong(1)},
      {"over-long line in a section", "[A]\n{\n" + std::string(2048, 'z'), tooLong(2)},
      {"over-long opening brace", "{" + std::string(2047, ' ') + "\n", tooLong(0)},
      {"over-long after a 2047-character line", k2047 + "\n" + (k2047 + "x\n"), tooLong(1)},
  };
  return table;
}

TEST(CheckSource, RaisesTheFirstFaultOrPasses) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A fresh context for each row keeps the sections filed by one text away from the next.
    CheckContext context;
    EXPECT_EQ(outcomeOf([&] { checkText(context, c.text, kPath); }), c.outcome);
  }
}

TEST(CheckSource, CrLfLineEndsGiveTheSameOutcome) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The lone CR in "[A \rx\n" does not match here, so that row is still converted and run.
    if (c.text.find("\r\n") != std::string::npos) {
      continue;  // has CR-LF line ends already
    }
    CheckContext context;
    // The expected outcome stays the same, limits included: a line of 2047 characters still passes
    // with a CR added, so the CR of a line end is not counted.
    EXPECT_EQ(outcomeOf([&] { checkText(context, withCrLf(c.text), kPath); }), c.outcome);
  }
}

TEST(CheckSource, ChunkingOfTheInputDoesNotMatter) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Such small sizes split headers and line ends between reads. With chunks of 1, even the CR
    // and LF of "\n[A \r\n" arrive apart.
    for (const std::size_t chunk : {1, 2, 5}) {
      testing::ChunkedSource source(c.text, {chunk});
      CheckContext context;
      EXPECT_EQ(outcomeOf([&] { checkSource(context, source, kPath); }), c.outcome)
          << "chunks of " << chunk;
    }
  }
}

TEST(CheckSource, AFailedReadIsAFault) {
  // The text itself would pass, so the fault can only come from the read that fails at its end.
  testing::ChunkedSource source("[A]\n{\n}\n", {3}, /*failAtEnd=*/true);
  CheckContext context;
  EXPECT_EQ(outcomeOf([&] { checkSource(context, source, kPath); }), "Can not read file: " + kPath);
}

TEST(CheckSource, EachCallStartsIdleAtLineZero) {
  CheckContext context;
  checkText(context, "[A]\n{\n}\n[B]\n", "first.dfn");  // ends with a header pending
  // With the header [B] still pending from the call before, this brace would open a section and
  // the fault would be a missing end. The line number 1 shows that counting started again too.
  EXPECT_EQ(outcomeOf([&] { checkText(context, "\n{\n", kPath); }), start3(1));
  // This call ends by a fault with a section open. If that state were kept, the closing brace
  // below would be accepted.
  EXPECT_EQ(outcomeOf([&] { checkText(context, "[A]\n{\n", "open.dfn"); }),
            "End of file before closing section found: open.dfn");
  EXPECT_EQ(outcomeOf([&] { checkText(context, "}\n", kPath); }), end4(0));
}

// Lines are counted in 64 bits, in messages and records alike: past 2^31
// lines nothing wraps. The checker starts counting near the limit, since
// reading 2^31 lines would take every test run seconds.
TEST(CheckSource, CountsLinesPastThirtyTwoBits) {
  const struct {
    std::int64_t firstLine;
  } cases[] = {{std::int64_t{1} << 31}, {(std::int64_t{1} << 32) - 2}, {std::int64_t{1} << 40}};
  for (const auto& c : cases) {
    CheckContext context;
    StringSource source("\n[A]\n{\nNAME=x\n   \n}\n");
    // The last argument is the number given to the first line. That line is blank here, so
    // starting at firstLine - 1 puts the header on firstLine and the opening brace, which is the
    // section's own line number, one further.
    checkSource(context, source, "big.dfn", nullptr, c.firstLine - 1);
    const DataSection& section = *context.sectionStore.at("A");
    EXPECT_EQ(section.lineNumber(), c.firstLine + 1);
    // The line of three blanks counts as an entry too, which is why there are two.
    ASSERT_EQ(section.entryCount(), 2U);
    EXPECT_EQ(section.entry(0).lineNumber, c.firstLine + 2);
    EXPECT_EQ(section.entry(1).lineNumber, c.firstLine + 3);

    // The same check for a message: the blank line takes firstLine and the stray brace firstLine +
    // 1.
    StringSource faulty("\n}\n");
    try {
      checkSource(context, faulty, "big.dfn", nullptr, c.firstLine);
      ADD_FAILURE() << "no fault";
    } catch (const CheckError& fault) {
      EXPECT_EQ(std::string(fault.what()), "Section end found before section header at line: " +
                                               std::to_string(c.firstLine + 1) +
                                               " in file: big.dfn");
    }
  }
}

}  // namespace
}  // namespace dfn

// faultLine: each kind of fault and of warning in the three formats, and the
// summary line.
#include "app/fault_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "dfn/error.h"
#include "script/faults.h"

namespace dfn {
namespace {

TEST(FaultLines, EachFormatOfAFaultOfALine) {
  const CheckError fault(FaultCode::InvalidHeader, faults::invalidHeader(0, "a.dfn", "[x"), "a.dfn",
                         0);
  EXPECT_EQ(faultLine(FaultFormat::Text, "dfncheck", fault),
            "Invalid header found at line: 0 in file: a.dfn header was: [x");
  EXPECT_EQ(faultLine(FaultFormat::Gnu, "dfncheck", fault),
            "a.dfn:1:1: error: Invalid header found at line: 0 in file: a.dfn header was: [x");
  EXPECT_EQ(faultLine(FaultFormat::Json, "dfncheck", fault),
            R"({"path":"a.dfn","line":1,"column":1,"code":"invalid-header",)"
            R"("message":"Invalid header found at line: 0 in file: a.dfn header was: [x"})");
}

TEST(FaultLines, FaultsOfNoLine) {
  // A fault may name a path and still have no line: json then gives the path with a null line,
  // while gnu, with no position to show, starts with the program's name. Faults made without a
  // path give null for both.
  const struct {
    CheckError fault;
    std::string gnu;
    std::string json;
  } table[] = {
      {CheckError(FaultCode::CannotOpen, faults::cannotOpenFile("a.dfn"), "a.dfn"),
       "dfndump: error: Can not open file: a.dfn",
       R"({"path":"a.dfn","line":null,"column":null,"code":"cannot-open",)"
       R"("message":"Can not open file: a.dfn"})"},
      {CheckError(faults::noSubdirectory(-1), FaultCode::NoCategory),
       "dfndump: error: No subdirectory defined for category number: -1",
       R"({"path":null,"line":null,"column":null,"code":"no-category",)"
       R"("message":"No subdirectory defined for category number: -1"})"},
      {CheckError(std::string(faults::kOutOfMemory), FaultCode::OutOfMemory),
       "dfndump: error: Out of memory",
       R"({"path":null,"line":null,"column":null,"code":"out-of-memory",)"
       R"("message":"Out of memory"})"},
  };
  for (const auto& c : table) {
    EXPECT_EQ(faultLine(FaultFormat::Text, "dfndump", c.fault), c.fault.what());
    EXPECT_EQ(faultLine(FaultFormat::Gnu, "dfndump", c.fault), c.gnu);
    EXPECT_EQ(faultLine(FaultFormat::Json, "dfndump", c.fault), c.json);
  }
}

TEST(FaultLines, JsonTextEscapesWhatJsonRequires) {
  std::string out;
  appendJsonText(out, "a\"b\\c\nd\re\tf\x01g\x1f h\x7f\xC3\xA9/");
  // The surrounding quotes are part of what is appended. The control bytes up to 0x1F are escaped,
  // while 0x7F, the two bytes of é and the slash pass unchanged. Those stand in a second, plain
  // literal because a raw string does not read \x escapes.
  EXPECT_EQ(out, R"("a\"b\\c\nd\re\tf\u0001g\u001f h)"
                 "\x7f\xC3\xA9/\"");
  // Bytes that are not UTF-8 become the code points of their values.
  const CheckError fault(FaultCode::DoesNotExist, faults::doesNotExist("\xE9\xFF"), "\xE9\xFF");
  // 0xE9 turns into 0xC3 0xA9 and 0xFF into 0xC3 0xBF, in the path and in the message alike.
  EXPECT_EQ(faultLine(FaultFormat::Json, "dfncheck", fault),
            "{\"path\":\"\xC3\xA9\xC3\xBF\",\"line\":null,\"column\":null,\"code\":\"does-not-"
            "exist\",\"message\":\"Does not exist: \xC3\xA9\xC3\xBF\"}");
  // The end of input in a section is placed on the open section's "{".
  const CheckError end(FaultCode::EndOfInputInSection, faults::endOfFileInSection("a.dfn"), "a.dfn",
                       41);
  EXPECT_EQ(faultLine(FaultFormat::Gnu, "dfncheck", end),
            "a.dfn:42:1: error: End of file before closing section found: a.dfn");
}

TEST(FaultLines, EachFormatOfAWarning) {
  const struct {
    CheckError warning;
    std::string text;
    std::string gnu;
    std::string json;
  } table[] = {
      {CheckError(FaultCode::BlankKey, "Blank key", "a.dfn", 4),
       "Warning: Blank key at line 4 in file: a.dfn", "a.dfn:5:1: warning: Blank key",
       R"({"path":"a.dfn","line":5,"column":1,"severity":"warning","code":"blank-key",)"
       R"("message":"Blank key"})"},
      // Of a file, not of a line.
      {CheckError(FaultCode::ExtensionNotRead, "Not read", "items/A.DFN"),
       "Warning: Not read in file: items/A.DFN", "items/A.DFN: warning: Not read",
       R"({"path":"items/A.DFN","line":null,"column":null,"severity":"warning",)"
       R"("code":"extension-not-read","message":"Not read"})"},
      // Of nothing: no path to name.
      {CheckError("Of no file", FaultCode::OutsideCategories), "Warning: Of no file",
       "dfncheck: warning: Of no file",
       R"({"path":null,"line":null,"column":null,"severity":"warning",)"
       R"("code":"outside-categories","message":"Of no file"})"},
  };
  for (const auto& c : table) {
    EXPECT_EQ(faultLine(FaultFormat::Text, "dfncheck", c.warning), c.text);
    EXPECT_EQ(faultLine(FaultFormat::Gnu, "dfncheck", c.warning), c.gnu);
    EXPECT_EQ(faultLine(FaultFormat::Json, "dfncheck", c.warning), c.json);
    // A warning's json names its severity whether or not faults do.
    EXPECT_EQ(faultLine(FaultFormat::Json, "dfncheck", c.warning, SeverityField::Shown), c.json);
    EXPECT_EQ(faultLine(FaultFormat::Text, "dfncheck", c.warning, SeverityField::Shown), c.text);
  }
}

TEST(FaultLines, FaultsNameTheirSeverityInJsonOnlyWhenAsked) {
  const CheckError fault(FaultCode::StartBeforeHeader, "Start", "a.dfn", 0);
  EXPECT_EQ(faultLine(FaultFormat::Json, "dfncheck", fault, SeverityField::Shown),
            R"({"path":"a.dfn","line":1,"column":1,"severity":"error",)"
            R"("code":"start-before-header","message":"Start"})");
  EXPECT_EQ(faultLine(FaultFormat::Json, "dfncheck", fault),
            R"({"path":"a.dfn","line":1,"column":1,"code":"start-before-header",)"
            R"("message":"Start"})");
  // The other formats are those of every run.
  EXPECT_EQ(faultLine(FaultFormat::Text, "dfncheck", fault, SeverityField::Shown), "Start");
  EXPECT_EQ(faultLine(FaultFormat::Gnu, "dfncheck", fault, SeverityField::Shown),
            "a.dfn:1:1: error: Start");
}

TEST(SummaryLine, CountsWithTheirNounsSingularForOne) {
  const struct {
    RunTally tally;
    std::string line;
  } table[] = {
      {{0, 0, 0, 0}, "Checked 0 script files, 0 sections: 0 faults, 0 warnings"},
      {{1, 1, 1, 1}, "Checked 1 script file, 1 section: 1 fault, 1 warning"},
      {{2, 11, 21, 101}, "Checked 2 script files, 11 sections: 21 faults, 101 warnings"},
      {{1, 2, 0, 1}, "Checked 1 script file, 2 sections: 0 faults, 1 warning"},
      {{3, 1, 1, 0}, "Checked 3 script files, 1 section: 1 fault, 0 warnings"},
      {{18446744073709551615U, 0, 0, 0},
       "Checked 18446744073709551615 script files, 0 sections: 0 faults, 0 warnings"},
  };
  for (const auto& c : table) {
    EXPECT_EQ(summaryLine(c.tally), c.line);
  }
}

}  // namespace
}  // namespace dfn

// faultLine: each fault kind in the three formats.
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

}  // namespace
}  // namespace dfn

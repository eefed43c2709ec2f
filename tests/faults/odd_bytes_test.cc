// Binary files, NUL bytes, byte-order marks, UTF-16, lone CRs and Ctrl-Z,
// end to end: every outcome exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

using namespace std::string_literals;

enum class Verdict { Passes, Fails };

struct BytesCase {
  const char* name;
  std::string content;
  Verdict verdict;
  std::string fault;  // for Fails: the message up to " in file: " or ": " and the path
};

// UTF-16 of an ASCII text, little- or big-endian, with its byte-order mark.
std::string utf16(std::string_view ascii, bool littleEndian, bool withMark) {
  std::string bytes = withMark ? (littleEndian ? "\xff\xfe"s : "\xfe\xff"s) : ""s;
  for (const char c : ascii) {
    bytes += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return bytes;
}

std::string endOfFile() { return "End of file before closing section found: "; }
std::string startAt(int line) {
  return "Section start found before section header at line: " + std::to_string(line) +
         " in file: ";
}
std::string tooLongAt(int line) {
  return "Line longer than 2047 characters at line: " + std::to_string(line) + " in file: ";
}

const std::vector<BytesCase>& bytesCases() {
  static const std::vector<BytesCase> cases = {
      // A NUL ends a line's text; the rest of that line is dropped.
      {"NUL inside a header line", "[A\0]\n{\n}\n"s, Verdict::Fails,
       "Invalid header found at line: 0 in file: @ header was: [A"},
      {"NUL before a closing brace hides it", "[A]\n{\n\0}\n"s, Verdict::Fails, endOfFile()},
      {"NUL after a closing brace drops the rest", "[A]\n{\n}\0{\n"s, Verdict::Passes, ""},
      {"NUL bytes in entry lines", "[A]\n{\nNAME=\0x\n\0\0\0\nWEIGHT\0=1\n}\n"s, Verdict::Passes,
       ""},
      // A byte-order mark is an ordinary byte: its line is no header.
      {"UTF-8 byte-order mark before the header", "\xef\xbb\xbf[A]\n{\n}\n", Verdict::Fails,
       startAt(1)},
      {"UTF-8 byte-order mark on a line of its own", "\xef\xbb\xbf\n[A]\n{\n}\n", Verdict::Passes,
       ""},
      // In UTF-16 every line but the first starts with a NUL (little-endian)
      // or is cut after its mark (big-endian), so nothing is seen but what the
      // first line shows.
      {"UTF-16LE with its mark", utf16("[A]\n{\n}\n{\n", true, true), Verdict::Passes, ""},
      {"UTF-16BE with its mark", utf16("[A]\n{\n}\n{\n", false, true), Verdict::Passes, ""},
      {"UTF-16LE without a mark, opening with a brace", utf16("{\n", true, false), Verdict::Fails,
       startAt(0)},
      {"UTF-16LE without a mark, a long line", utf16(std::string(1100, 'x') + "\n", true, false),
       Verdict::Fails, tooLongAt(0)},
      // A CR stays in the text unless a LF follows it.
      {"lone CRs make one line, a header line", "[A]\r{\r}\r{\r", Verdict::Passes, ""},
      {"a lone CR inside a section start line", "[A]\n{\r}\n", Verdict::Fails, endOfFile()},
      {"CR CR LF keeps one CR", "[A]\n{\n}\r\r\n{\r\n", Verdict::Fails, startAt(3)},
      {"CR LF line ends", "[A]\r\n{\r\n}\r\n{\r\n", Verdict::Fails, startAt(3)},
      {"a kept CR makes a line of 2048 characters",
       "[A]\n{\n" + std::string(2047, 'x') + "\r\r\n}\n", Verdict::Fails, tooLongAt(2)},
      {"a CR LF after 2047 characters", "[A]\n{\n" + std::string(2047, 'x') + "\r\n}\n",
       Verdict::Passes, ""},
      // Ctrl-Z ends the input where it stands.
      {"Ctrl-Z inside a section", "[A]\n{\n\x1a}\n", Verdict::Fails, endOfFile()},
      {"Ctrl-Z hides a fault after it", "[A]\n{\n}\n\x1a{\n", Verdict::Passes, ""},
      {"Ctrl-Z in the middle of a line", "[A]\n{\n}\x1a\n{\n", Verdict::Passes, ""},
      {"Ctrl-Z in the middle of a header line", "[A\x1a]\n{\n}\n", Verdict::Fails,
       "Invalid header found at line: 0 in file: @ header was: [A"},
      // Binary files.
      {"a PNG signature", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR{\n"s, Verdict::Passes, ""},
      {"an ELF header and NUL padding",
       "\x7f"
       "ELF\x02\x01\x01"s +
           std::string(4096, '\0'),
       Verdict::Fails, tooLongAt(0)},
      {"4 KiB of 0xFF", std::string(4096, '\xff'), Verdict::Fails, tooLongAt(0)},
      {"junk entry lines in a section", "[A]\n{\n\xff\xfe=\x80\x81\n=\x01\n\x7f\n==\n}\n",
       Verdict::Passes, ""},
      {"junk before a brace", "\x01\x02\x03\n\x80{\n{\n", Verdict::Fails, startAt(2)},
  };
  return cases;
}

std::string expand(std::string text, const std::string& path) {
  const std::size_t at = text.find('@');
  if (at != std::string::npos) {
    return text.replace(at, 1, path);
  }
  return text + path;
}

TEST(OddBytes, ScriptFilesHaveTheirExactOutcome) {
  for (const BytesCase& bytes : bytesCases()) {
    SCOPED_TRACE(bytes.name);
    const TempTree tree;
    const std::string path = tree.write("odd.dfn", bytes.content);
    const ProgramResult expected =
        bytes.verdict == Verdict::Passes
            ? ProgramResult{"No syntax errors detected in " + path + "\n", "", 0}
            : ProgramResult{"", expand(bytes.fault, path) + "\n", 1};
    EXPECT_EQ(runProgram(dfncheckPath(), {path}), expected);
  }
}

TEST(OddBytes, AreTheSameInsideACategory) {
  for (const BytesCase& bytes : bytesCases()) {
    SCOPED_TRACE(bytes.name);
    const TempTree tree;
    const std::string path = tree.write("data/items/odd.dfn", bytes.content);
    const ProgramResult expected =
        bytes.verdict == Verdict::Passes
            ? ProgramResult{"Checking category: 0\nNo syntax errors detected \n", "", 0}
            : ProgramResult{"Checking category: 0\n", expand(bytes.fault, path) + "\n", 1};
    EXPECT_EQ(runProgram(dfncheckPath(), {tree.path("data"), "0"}), expected);
  }
}

}  // namespace
}  // namespace dfn::testing

// Text-mode line reading: CR-LF, 0x1A, NUL, the 2047-character limit and
// read errors, whatever sizes the source hands its bytes out in.
#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/chunked_source.h"
#include "text/byte_source.h"

namespace dfn {
namespace {

using namespace std::string_literals;

using Status = LineReader::Status;

using testing::ChunkedSource;

struct Read {
  Status status;
  std::string line;
  bool operator==(const Read&) const = default;
};

void PrintTo(const Read& read, std::ostream* out) {
  static const char* const names[] = {"Line", "TooLong", "End", "ReadError"};
  *out << names[static_cast<int>(read.status)] << ' ';
  if (read.line.size() > 40) {  // long lines by their start, end and size
    *out << ::testing::PrintToString(read.line.substr(0, 8)) << "..."
         << ::testing::PrintToString(read.line.substr(read.line.size() - 8)) << " ("
         << read.line.size() << " characters)";
  } else {
    *out << ::testing::PrintToString(read.line);
  }
}

// Everything the reader yields, up to and including the status that ends it.
std::vector<Read> readAll(ByteSource& source) {
  LineReader reader(source);
  std::vector<Read> reads;
  std::string_view line;
  for (;;) {
    const Status status = reader.next(line);
    reads.push_back({status, status == Status::Line || status == Status::TooLong ? std::string(line)
                                                                                 : std::string()});
    if (status != Status::Line) {
      // Once ended, the reader stays ended.
      EXPECT_EQ(reader.next(line), Status::End);
      return reads;
    }
  }
}

// What a text-mode stream makes of `text`, read line by line with a limit.
std::vector<Read> textModeLines(std::string text) {
  text = text.substr(0, text.find('\x1A'));
  std::string translated;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      translated.push_back(text[i]);
    }
  }
  std::vector<Read> reads;
  std::size_t begin = 0;
  while (begin < translated.size()) {
    std::size_t feed = translated.find('\n', begin);
    const std::size_t end = feed == std::string::npos ? translated.size() : feed;
    std::string line = translated.substr(begin, end - begin);
    const bool tooLong = line.size() > LineReader::kMaxLineLength;
    line.resize(std::min(line.size(), LineReader::kMaxLineLength));
    line.resize(std::strlen(line.c_str()));  // the text ends at its first NUL
    reads.push_back({tooLong ? Status::TooLong : Status::Line, line});
    if (tooLong) {
      return reads;
    }
    begin = end + 1;
  }
  reads.push_back({Status::End, ""});
  return reads;
}

// Chunkings that put block boundaries everywhere: one byte at a time, odd
// sizes, sizes around the line limit, and as much as the reader asks for.
const std::vector<std::vector<std::size_t>>& chunkings() {
  static const std::vector<std::vector<std::size_t>> sizes = {
      {1}, {2}, {3, 1, 4, 1, 5, 9, 2, 6}, {7}, {2046}, {2047}, {2048}, {2049}, {4097}, {SIZE_MAX}};
  return sizes;
}

// Chunkings for long texts, whose point is the reader's own refills.
const std::vector<std::vector<std::size_t>>& largeChunkings() {
  static const std::vector<std::vector<std::size_t>> sizes = {{2047}, {100000}, {SIZE_MAX}};
  return sizes;
}

void expectReads(const std::string& text, const std::vector<Read>& expected,
                 const std::vector<std::vector<std::size_t>>& sizesToTry = chunkings()) {
  SCOPED_TRACE(::testing::PrintToString(text.substr(0, 40)) + " size " +
               std::to_string(text.size()));
  {
    StringSource source(text);
    EXPECT_EQ(readAll(source), expected) << "string source";
  }
  for (const auto& sizes : sizesToTry) {
    ChunkedSource source(text, sizes);
    EXPECT_EQ(readAll(source), expected) << "chunks of " << sizes.front();
  }
}

std::vector<Read> lines(std::initializer_list<std::string> texts, Status last = Status::End) {
  std::vector<Read> reads;
  for (const std::string& text : texts) {
    reads.push_back({Status::Line, text});
  }
  reads.push_back({last, ""});
  return reads;
}

const std::string k2047(2047, 'x');
const std::string k2048(2048, 'x');

TEST(LineReader, ReadsLinesAsATextModeStream) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<Read> expected;
  };
  const std::vector<Case> table = {
      {"empty input", "", lines({})},
      {"one line feed", "\n", lines({""})},
      {"empty lines", "\n\n\n", lines({"", "", ""})},
      {"last line without LF", "a\nb", lines({"a", "b"})},
      {"LF", "a\nb\n", lines({"a", "b"})},
      {"CRLF", "a\r\nb\r\n", lines({"a", "b"})},
      {"lone CR stays", "a\rb\n", lines({"a\rb"})},
      {"CR at the end of input stays", "a\nb\r", lines({"a", "b\r"})},
      {"lone CR line", "\r", lines({"\r"})},
      {"only the CR before the LF goes", "a\r\r\n", lines({"a\r"})},
      {"CR CR LF LF", "\r\r\n\n", lines({"\r", ""})},
      {"0x1A ends the input",
       "a\nb\x1A"
       "c\nd\n",
       lines({"a", "b"})},
      {"0x1A first",
       "\x1A"
       "a\n",
       lines({})},
      {"0x1A after a LF", "a\n\x1A", lines({"a"})},
      {"0x1A after a CR", "a\r\x1A\n", lines({"a\r"})},
      {"NUL cuts the text", std::string("ab\0cd\nef\n", 9), lines({"ab", "ef"})},
      {"NUL first", std::string("\0x\n", 3), lines({""})},
      {"NUL in the last line", std::string("a\nb\0c", 5), lines({"a", "b"})},
      {"NUL after the last LF", std::string("a\n\0", 3), lines({"a", ""})},
      {"NUL before the CR", std::string("a\0\r\n", 4), lines({"a"})},
      {"bytes from 0x80", "\xEF\xBB\xBF[A]\n\xFF\n", lines({"\xEF\xBB\xBF[A]", "\xFF"})},
      {"2047 with LF", k2047 + "\nz\n", lines({k2047, "z"})},
      {"2047 with CRLF", k2047 + "\r\nz\r\n", lines({k2047, "z"})},
      {"2047 as the last line", "a\n" + k2047, lines({"a", k2047})},
      {"2047 then 0x1A",
       k2047 + "\x1A"
               "zzz",
       lines({k2047})},
      {"2048", "a\n" + k2048 + "\nz\n", {{Status::Line, "a"}, {Status::TooLong, k2047}}},
      {"2048 as the last line", k2048, {{Status::TooLong, k2047}}},
      {"2047 and a CR at the end of input", k2047 + "\r", {{Status::TooLong, k2047}}},
      {"2047 and a lone CR", k2047 + "\rz\n", {{Status::TooLong, k2047}}},
      {"3000", std::string(3000, 'w') + "\n", {{Status::TooLong, std::string(2047, 'w')}}},
      {"too long with a NUL", std::string("ab\0", 3) + k2048, {{Status::TooLong, "ab"}}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textModeLines(c.text), c.expected) << "the reference itself";
    expectReads(c.text, c.expected);
  }
}

// Generated texts of short and long lines, some well past the reader's block
// size so that lines straddle its refills, compared with the reference.
TEST(LineReader, AgreesWithTheReferenceOnGeneratedTexts) {
  std::mt19937 random(7);
  const std::string pieces[] = {"a", "[", "\r", "\n", "\r\n", std::string(1, '\0'), "\xC3"};
  std::uniform_int_distribution<int> pick(0, 6);
  std::uniform_int_distribution<std::size_t> run(0, 2100);
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const bool large = round >= 50;
    const std::size_t longestRun = large || round % 2 == 1 ? 300 : 2100;
    while (text.size() < (large ? 600000 : 3000)) {
      const int which = pick(random);
      text += which == 0 ? std::string(run(random) % longestRun, 'a') : pieces[which];
    }
    if (round % 10 == 9) {
      text[text.size() / 2] = '\x1A';
    }
    expectReads(text, textModeLines(text), large ? largeChunkings() : chunkings());
  }
}

TEST(LineReader, ALineAcrossTheBlockBoundaryIsReadWhole) {
  // Short lines up to just before where the reader's first block ends (its
  // block, or its block and the carry room after it), then lines of 2047
  // characters whose bytes lie on both sides of it.
  const std::size_t block = std::size_t{256} * 1024;
  for (const std::size_t boundary : {block, block + LineReader::kMaxLineLength + 2}) {
    for (const std::size_t offset : {0, 1, 2046, 2047, 2048, 2049}) {
      std::string text;
      while (text.size() + 10 < boundary - offset) {
        text += "abcdefghi\n";
      }
      text += std::string(boundary - offset - text.size() - 1, 'p') + "\n";
      text += k2047 + "\r\n" + k2047 + "\nlast";
      expectReads(text, textModeLines(text), largeChunkings());
    }
  }
}

TEST(LineReader, AFailedReadEndsReading) {
  struct Case {
    std::string text;  // what the source gives before it fails
    std::vector<Read> expected;
  };
  const std::vector<Case> table = {
      {"", lines({}, Status::ReadError)},
      {"a\nb\n", lines({"a", "b"}, Status::ReadError)},
      {"a\npartial", lines({"a"}, Status::ReadError)},  // no half line is handed out
      {"a\r", lines({}, Status::ReadError)},
  };
  for (const Case& c : table) {
    for (const auto& sizes : chunkings()) {
      ChunkedSource source(c.text, sizes, /*failAtEnd=*/true);
      EXPECT_EQ(readAll(source), c.expected) << ::testing::PrintToString(c.text);
    }
  }
}

TEST(LineReader, ReadsNothingAfterTheEndOfInputByte) {
  // A failing read after 0x1A would be a fault; the reader never makes one.
  for (const auto& sizes : chunkings()) {
    ChunkedSource source("a\n\x1A", sizes, /*failAtEnd=*/true);
    EXPECT_EQ(readAll(source), lines({"a"}));
  }
}

TEST(LineReader, StopsReadingAtAnOverLongLine) {
  ChunkedSource source(k2048 + "\n" + std::string(100000, 'r'), {4096});
  EXPECT_EQ(readAll(source), (std::vector<Read>{{Status::TooLong, k2047}}));
  EXPECT_LE(source.reads(), 2);
}

// What the warnings of the bytes ask of the reader, after the lines it gave.
struct Ending {
  std::vector<bool> cutAtNul;  // per line given
  bool byEndOfFileByte;
  bool unterminated;
  bool textFollows;  // asked only after a 0x1A
  bool operator==(const Ending&) const = default;
};

void PrintTo(const Ending& e, std::ostream* out) {
  for (const bool cut : e.cutAtNul) {
    *out << (cut ? "nul " : "- ");
  }
  *out << (e.byEndOfFileByte ? "0x1A " : "end ") << (e.unterminated ? "unterminated " : "")
       << (e.textFollows ? "text follows" : "");
}

Ending endingOf(ByteSource& source) {
  LineReader reader(source);
  Ending ending{{}, false, false, false};
  std::string_view line;
  Status status = Status::Line;
  while ((status = reader.next(line)) == Status::Line) {
    ending.cutAtNul.push_back(reader.cutAtNul(line));
  }
  EXPECT_EQ(status, Status::End);
  ending.byEndOfFileByte = reader.endedByEndOfFileByte();
  ending.unterminated = reader.lastLineUnterminated();
  if (ending.byEndOfFileByte) {
    ending.textFollows = reader.textFollowsEndOfFileByte();
  }
  return ending;
}

TEST(LineReader, TellsTheWarningsHowTheLinesAndTheInputEnded) {
  struct Case {
    std::string text;
    Ending ending;
  };
  const std::vector<Case> cases = {
      {"a\0b\nc\nd\0\r\ne\r\0\n"s, {{true, false, true, true}, false, false, false}},
      {"a\nb", {{false, false}, false, true, false}},
      {"a\nb\0"s, {{false, true}, false, true, false}},
      {"a\n", {{false}, false, false, false}},
      {"a\n\x1A", {{false}, true, false, false}},
      {"a\n\x1A\r\n\n\r", {{false}, true, false, false}},
      {"a\nb\x1A\n", {{false, false}, true, true, false}},
      {"a\n\x1Ax", {{false}, true, false, true}},
      {"a\n\x1A\x1A", {{false}, true, false, true}},
      {"a\x1A\n\n\n\0"s, {{false}, true, true, true}},
  };
  for (const Case& c : cases) {
    for (const auto& sizes : chunkings()) {
      ChunkedSource source(c.text, sizes);
      EXPECT_EQ(endingOf(source), c.ending) << ::testing::PrintToString(c.text);
    }
  }
}

TEST(LineReader, ReadsOnPastTheEndOfInputByteOnlyWhenAsked) {
  const std::string text = "a\n\x1A" + std::string(1 << 20, '\n') + "x";
  ChunkedSource source(text, {4096});
  LineReader reader(source);
  std::string_view line;
  EXPECT_EQ(reader.next(line), Status::Line);
  EXPECT_EQ(reader.next(line), Status::End);
  EXPECT_EQ(source.reads(), 1);
  EXPECT_TRUE(reader.textFollowsEndOfFileByte());
}

TEST(LineReader, AFailedReadAfterTheEndOfInputByteIsNoText) {
  ChunkedSource source("a\n\x1A\n\n", {3}, /*failAtEnd=*/true);
  LineReader reader(source);
  std::string_view line;
  EXPECT_EQ(reader.next(line), Status::Line);
  EXPECT_EQ(reader.next(line), Status::End);
  EXPECT_FALSE(reader.textFollowsEndOfFileByte());
}

TEST(LineReader, AnOverLongLastLineIsUnterminated) {
  for (const std::string& end : {""s, "\n"s}) {
    ChunkedSource source("a\n" + k2048 + end + "\x1A.", {1000});
    LineReader reader(source);
    std::string_view line;
    EXPECT_EQ(reader.next(line), Status::Line);
    EXPECT_EQ(reader.next(line), Status::TooLong);
    EXPECT_TRUE(reader.skipOverlongRest());
    EXPECT_EQ(reader.next(line), Status::End);
    EXPECT_TRUE(reader.endedByEndOfFileByte());
    EXPECT_EQ(reader.lastLineUnterminated(), end.empty());
  }
}

}  // namespace
}  // namespace dfn

// LineIndex: the protocol's lines (LF, CR LF, lone CR) and characters in
// UTF-16 units or bytes, and the checker's lines at LF alone.
#include "lsp/positions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dfn::lsp {
namespace {

struct LinesCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
  bool loneCarriageReturn;
};

class LineIndexLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineIndexLines, SplitAtTheProtocolsLineEnds) {
  const LinesCase& lines = GetParam();
  const LineIndex index(lines.text);
  std::vector<std::string> found;
  for (std::size_t line = 0; line < index.lineCount(); ++line) {
    found.emplace_back(index.line(line));
  }
  EXPECT_EQ(found, lines.lines);
  EXPECT_EQ(index.hasLoneCarriageReturn(), lines.loneCarriageReturn);
}

INSTANTIATE_TEST_SUITE_P(Texts, LineIndexLines,
                         ::testing::Values(LinesCase{"empty", "", {""}, false},
                                           LinesCase{"no_line_end", "ab", {"ab"}, false},
                                           LinesCase{
                                               "feeds", "a\n\nb\n", {"a", "", "b", ""}, false},
                                           LinesCase{"crlf", "a\r\nb\r\n", {"a", "b", ""}, false},
                                           LinesCase{"lone_cr", "a\rb\r\nc", {"a", "b", "c"}, true},
                                           LinesCase{"cr_at_the_end", "a\r", {"a", ""}, true},
                                           LinesCase{"cr_cr_lf", "a\r\r\nb", {"a", "", "b"}, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LineIndex, PositionsAndOffsetsInUtf16UnitsAndBytes) {
  // "[é😀]" then "{": é is 2 bytes and 1 unit, the emoji 4 bytes and 2 units.
  const std::string text = "[\xC3\xA9\xF0\x9F\x98\x80]\r\n{";
  const LineIndex index(text);
  constexpr auto kUtf16 = PositionEncoding::Utf16;
  constexpr auto kUtf8 = PositionEncoding::Utf8;
  const struct {
    std::size_t offset;
    Position utf16;
    Position utf8;
  } cases[] = {
      {0, {0, 0}, {0, 0}}, {1, {0, 1}, {0, 1}},  {3, {0, 2}, {0, 3}},  {7, {0, 4}, {0, 7}},
      {8, {0, 5}, {0, 8}}, {10, {1, 0}, {1, 0}}, {11, {1, 1}, {1, 1}},
  };
  for (const auto& at : cases) {
    EXPECT_EQ(index.positionOf(at.offset, kUtf16), at.utf16) << at.offset;
    EXPECT_EQ(index.positionOf(at.offset, kUtf8), at.utf8) << at.offset;
    EXPECT_EQ(index.offsetOf(at.utf16, kUtf16), at.offset) << at.offset;
    EXPECT_EQ(index.offsetOf(at.utf8, kUtf8), at.offset) << at.offset;
  }
  // The CR of the CR LF, and offsets past the end, are the line's end.
  EXPECT_EQ(index.positionOf(9, kUtf16), (Position{0, 5}));
  EXPECT_EQ(index.positionOf(99, kUtf16), (Position{1, 1}));
  EXPECT_EQ(index.end(kUtf8), (Position{1, 1}));
  EXPECT_EQ(index.offsetOf({0, 99}, kUtf16), 8U);
  EXPECT_EQ(index.offsetOf({5, 0}, kUtf16), text.size());
  EXPECT_EQ(index.offsetOf({-1, 3}, kUtf16), 0U);
  // A byte inside the emoji lies on its line.
  EXPECT_EQ(index.lineOf(5), 0U);
  EXPECT_EQ(index.lineOf(10), 1U);
}

TEST(LineIndex, BytesThatAreNotUtf8CountOneUnitEach) {
  const std::string text = "\xFF\xE9x";
  const LineIndex index(text);
  EXPECT_EQ(index.positionOf(3, PositionEncoding::Utf16), (Position{0, 3}));
  EXPECT_EQ(unitsOf(text, PositionEncoding::Utf16), 3);
}

TEST(OffsetOfFeedLine, CountsLinesAtLineFeedsAlone) {
  const std::string text = "a\rb\nc\r\nd";
  EXPECT_EQ(offsetOfFeedLine(text, 0), 0U);
  EXPECT_EQ(offsetOfFeedLine(text, 1), 4U);
  EXPECT_EQ(offsetOfFeedLine(text, 2), 7U);
  EXPECT_EQ(offsetOfFeedLine(text, 3), text.size());
}

}  // namespace
}  // namespace dfn::lsp

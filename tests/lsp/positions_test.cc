// LineIndex: the protocol's lines (LF, CR LF, lone CR) and characters in
// UTF-16 units or bytes, the index kept up to date by the edits of its text,
// and the checker's lines at LF alone.
#include "lsp/positions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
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

// What an index says of its text: each line's start and text, and whether
// a line ends at a lone CR.
struct IndexView {
  std::vector<std::size_t> starts;
  std::vector<std::string> lines;
  bool loneCarriageReturn = false;
  bool operator==(const IndexView&) const = default;
};

IndexView viewOf(const LineIndex& index) {
  IndexView view;
  for (std::size_t line = 0; line < index.lineCount(); ++line) {
    view.starts.push_back(
        index.offsetOf({static_cast<std::int64_t>(line), 0}, PositionEncoding::Utf8));
    view.lines.emplace_back(index.line(line));
  }
  view.loneCarriageReturn = index.hasLoneCarriageReturn();
  return view;
}

std::string describe(const IndexView& view) {
  std::string out;
  for (std::size_t line = 0; line < view.starts.size(); ++line) {
    out += std::to_string(view.starts[line]) + ":\"" + view.lines[line] + "\" ";
  }
  return out + (view.loneCarriageReturn ? "lone CR" : "no lone CR");
}

struct EditCase {
  const char* name;
  std::string text;
  std::size_t start;
  std::size_t removed;
  std::string replacement;
};

// NOLINTNEXTLINE(readability-identifier-naming): the name gtest looks for
void PrintTo(const EditCase& edit, std::ostream* out) { *out << edit.name; }

class LineIndexReplace : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineIndexReplace, EqualsTheIndexOfTheNewText) {
  const EditCase& edit = GetParam();
  std::string text = edit.text;
  LineIndex index(text);
  index.replace(text, edit.start, edit.removed, edit.replacement);
  std::string expected = edit.text;
  expected.replace(edit.start, edit.removed, edit.replacement);
  EXPECT_EQ(text, expected);
  const IndexView updated = viewOf(index);
  const IndexView rebuilt = viewOf(LineIndex(expected));
  EXPECT_EQ(updated, rebuilt) << describe(updated) << "\n" << describe(rebuilt);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, LineIndexReplace,
    ::testing::Values(
        EditCase{"insert_a_line_feed", "ab\ncd\n", 1, 0, "\n"},
        EditCase{"insert_lines", "ab\ncd\nef", 4, 0, "x\ny\r\nz\r"},
        EditCase{"delete_a_line_feed", "ab\ncd\nef", 2, 1, ""},
        EditCase{"delete_lines", "a\nb\nc\nd\ne", 1, 6, ""},
        EditCase{"replace_lines_by_fewer", "a\nb\nc\nd", 2, 3, "X\n"},
        EditCase{"replace_within_a_line", "abc\ndef\n", 5, 1, "XYZ"},
        // CR LF split apart, joined, and made of a CR and an LF that meet.
        EditCase{"split_a_crlf", "ab\r\ncd", 3, 0, "x"},
        EditCase{"split_a_crlf_with_a_line_feed", "ab\r\ncd", 3, 0, "\n"},
        EditCase{"join_a_crlf_by_insertion", "ab\rcd", 3, 0, "\n"},
        EditCase{"join_a_cr_and_a_line_feed", "ab\rX\ncd", 3, 1, ""},
        EditCase{"cr_inserted_before_a_line_feed", "ab\ncd", 2, 0, "\r"},
        EditCase{"delete_the_cr_of_a_crlf", "ab\r\ncd", 2, 1, ""},
        EditCase{"delete_the_line_feed_of_a_crlf", "ab\r\ncd", 3, 1, ""},
        EditCase{"delete_the_only_lone_cr", "ab\rcd\n", 2, 1, ""},
        EditCase{"replacement_ends_with_cr_before_a_line_feed", "ab\ncd", 1, 1, "x\r"},
        EditCase{"replacement_starts_with_line_feed_after_a_cr", "ab\rcd", 3, 1, "\nX"},
        // At the start and the end of the text.
        EditCase{"insert_at_the_start", "ab\ncd", 0, 0, "\n\r\n"},
        EditCase{"delete_at_the_start", "\n\nab", 0, 1, ""},
        EditCase{"replace_the_first_line_end", "\rab", 0, 1, "\r\n"},
        EditCase{"append_at_the_end", "ab\n", 3, 0, "cd\n"},
        EditCase{"append_a_line_feed_after_a_final_cr", "ab\r", 3, 0, "\n"},
        EditCase{"delete_a_final_cr", "ab\r", 2, 1, ""},
        EditCase{"delete_at_the_end", "ab\ncd\n", 4, 3, ""},
        EditCase{"delete_everything", "a\r\nb\rc\n", 0, 7, ""},
        EditCase{"into_the_empty_text", "", 0, 0, "a\rb\r\nc\n"},
        EditCase{"nothing_at_all", "ab\ncd", 2, 0, ""},
        EditCase{"multibyte_letters", "[\xC3\xA9]\n{\xF0\x9F\x98\x80}\n", 3, 3, "\xE2\x82\xAC\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// Many edits in a row, of a few bytes each, drawn from line ends and letters:
// after each the index equals the index of the new text built from scratch.
TEST(LineIndex, FollowsEveryEditOfARandomSeries) {
  const char* const pieces[] = {"\n", "\r", "\r\n", "a", "\xC3\xA9", "b\n", ""};
  std::uint64_t state = 12345;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33U) % bound;
  };
  std::string text = "ab\r\ncd\r";
  LineIndex index(text);
  for (int step = 0; step < 2000; ++step) {
    const std::size_t start = next(text.size() + 1);
    const std::size_t removed = next(std::min<std::size_t>(text.size() - start, 4) + 1);
    std::string replacement;
    for (std::uint64_t piece = next(4); piece > 0; --piece) {
      replacement += pieces[next(std::size(pieces))];
    }
    index.replace(text, start, removed, replacement);
    const IndexView updated = viewOf(index);
    const IndexView rebuilt = viewOf(LineIndex(text));
    ASSERT_EQ(updated, rebuilt) << "step " << step << "\n"
                                << describe(updated) << "\n"
                                << describe(rebuilt);
  }
}

TEST(LineIndex, RebindViewsACopyOfTheText) {
  std::string text = "ab\ncd";
  const LineIndex index(text);
  LineIndex copy = index;
  const std::string copied = text;
  copy.rebind(copied);
  text.assign("xy\nzw");
  EXPECT_EQ(copy.line(1), "cd");
  EXPECT_EQ(LineIndex().lineCount(), 1U);
  EXPECT_EQ(LineIndex().line(0), "");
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

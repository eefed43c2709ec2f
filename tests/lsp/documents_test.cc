// applyChange: ranges in the negotiated encoding, reversed and out of bounds,
// on a bare text and on a document, whose line index follows each edit.
#include "lsp/documents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace dfn::lsp {
namespace {

struct ChangeCase {
  const char* name;
  std::string text;
  Range range;
  std::string replacement;
  PositionEncoding encoding;
  std::string expected;
};

// é is one UTF-16 unit and two bytes; the emoji two units and four bytes.
const std::string kWide = "[\xC3\xA9\xF0\x9F\x98\x80]\n{\n}\n";

// Each line's start and text, and whether a line ends at a lone CR.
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

Document documentOf(const std::string& text) {
  DocumentStore store;
  return store.open("file:///a.dfn", "dfn", 1, text);
}

// NOLINTNEXTLINE(readability-identifier-naming): the name gtest looks for
void PrintTo(const ChangeCase& change, std::ostream* out) { *out << change.name; }

class ApplyChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ApplyChange, ReplacesTheRange) {
  const ChangeCase& change = GetParam();
  std::string text = change.text;
  applyChange(text, change.range, change.replacement, change.encoding);
  EXPECT_EQ(text, change.expected);
}

TEST_P(ApplyChange, ReplacesTheRangeOfADocumentAndUpdatesItsIndex) {
  const ChangeCase& change = GetParam();
  Document document = documentOf(change.text);
  applyChange(document, change.range, change.replacement, change.encoding);
  EXPECT_EQ(document.text, change.expected);
  EXPECT_EQ(viewOf(document.lines), viewOf(LineIndex(change.expected)));
}

constexpr PositionEncoding kUtf16 = PositionEncoding::Utf16;
constexpr PositionEncoding kUtf8 = PositionEncoding::Utf8;

INSTANTIATE_TEST_SUITE_P(
    Ranges, ApplyChange,
    ::testing::Values(
        ChangeCase{"utf16_units",
                   kWide,
                   {{0, 4}, {0, 5}},
                   "",
                   kUtf16,
                   "[\xC3\xA9\xF0\x9F\x98\x80\n{\n}\n"},
        ChangeCase{
            "utf8_bytes", kWide, {{0, 7}, {0, 8}}, "", kUtf8, "[\xC3\xA9\xF0\x9F\x98\x80\n{\n}\n"},
        ChangeCase{"utf16_after_the_two_byte_letter",
                   kWide,
                   {{0, 2}, {0, 2}},
                   "x",
                   kUtf16,
                   "[\xC3\xA9x\xF0\x9F\x98\x80]\n{\n}\n"},
        // A unit inside the surrogate pair moves to the emoji's end.
        ChangeCase{"inside_a_surrogate_pair",
                   kWide,
                   {{0, 3}, {0, 3}},
                   "x",
                   kUtf16,
                   "[\xC3\xA9\xF0\x9F\x98\x80x]\n{\n}\n"},
        ChangeCase{"across_lines",
                   "[A]\n{\nX=1\n}\n",
                   {{1, 1}, {2, 1}},
                   "\nY",
                   kUtf16,
                   "[A]\n{\nY=1\n}\n"},
        ChangeCase{
            "insert_at_the_start", "[A]\n", {{0, 0}, {0, 0}}, "// a\n", kUtf16, "// a\n[A]\n"},
        // A range that ends before it starts is empty at its start.
        ChangeCase{
            "reversed", "[A]\n{\nX=1\n}\n", {{2, 2}, {1, 0}}, "Z", kUtf16, "[A]\n{\nX=Z1\n}\n"},
        ChangeCase{"reversed_on_one_line", "abcdef", {{0, 4}, {0, 1}}, "-", kUtf16, "abcd-ef"},
        // Past a line's end means its end, before its line end (CR LF too).
        ChangeCase{"past_the_line_end", "ab\ncd\n", {{0, 9}, {0, 99}}, "!", kUtf16, "ab!\ncd\n"},
        ChangeCase{
            "past_a_crlf_line_end", "ab\r\ncd\r\n", {{0, 5}, {1, 0}}, "", kUtf16, "abcd\r\n"},
        // Lines past the last one mean the end of the text.
        ChangeCase{"past_the_last_line", "ab\ncd", {{1, 1}, {7, 3}}, "X", kUtf16, "ab\ncX"},
        ChangeCase{
            "append_after_the_last_line", "ab\n", {{5, 0}, {6, 0}}, "}\n", kUtf16, "ab\n}\n"},
        ChangeCase{"negative_positions", "abc", {{-1, -5}, {0, -2}}, "X", kUtf16, "Xabc"},
        ChangeCase{"whole_text", "ab\ncd\n", {{0, 0}, {2, 0}}, "", kUtf16, ""},
        ChangeCase{
            "lone_carriage_return_ends_a_line", "ab\rcd", {{1, 0}, {1, 1}}, "X", kUtf16, "ab\rXd"},
        // Line ends made and unmade by the edit, and CR LFs split or joined
        // across its boundary.
        ChangeCase{"insert_line_feeds", "ab\ncd", {{1, 1}, {1, 1}}, "\n\n", kUtf16, "ab\nc\n\nd"},
        ChangeCase{"delete_a_line_feed", "ab\ncd\nef", {{0, 2}, {1, 0}}, "", kUtf16, "abcd\nef"},
        ChangeCase{
            "join_a_cr_to_a_line_feed", "ab\rX\ncd", {{1, 0}, {1, 1}}, "", kUtf16, "ab\r\ncd"},
        ChangeCase{"split_a_crlf_at_the_end_of_its_line",
                   "ab\r\ncd",
                   {{0, 2}, {0, 2}},
                   "\r",
                   kUtf16,
                   "ab\r\r\ncd"},
        ChangeCase{"end_the_replacement_with_a_cr_before_a_line_feed",
                   "ab\ncd",
                   {{0, 1}, {0, 2}},
                   "x\r",
                   kUtf16,
                   "ax\r\ncd"},
        ChangeCase{"start_the_replacement_with_a_line_feed_after_a_cr",
                   "ab\rcd",
                   {{1, 0}, {1, 1}},
                   "\nX",
                   kUtf16,
                   "ab\r\nXd"},
        ChangeCase{
            "delete_a_whole_crlf_line", "a\r\nb\r\nc", {{1, 0}, {2, 0}}, "", kUtf16, "a\r\nc"},
        ChangeCase{"append_a_line_feed_after_a_final_cr",
                   "ab\r",
                   {{1, 0}, {1, 0}},
                   "\n",
                   kUtf16,
                   "ab\r\n"},
        ChangeCase{"delete_at_the_end", "ab\ncd\n", {{1, 0}, {9, 0}}, "", kUtf16, "ab\n"},
        ChangeCase{"lines_after_a_wide_letter",
                   kWide,
                   {{0, 4}, {1, 1}},
                   "\n[B]\r\n{",
                   kUtf16,
                   "[\xC3\xA9\xF0\x9F\x98\x80\n[B]\r\n{\n}\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// Edits one after the other, in the ways an editor sends them: the index
// stays that of the text after each.
TEST(ApplyChange, KeepsTheIndexOfADocumentThroughASeriesOfEdits) {
  Document document = documentOf("[A]\r\n{\r\nX=1\r\n}\r\n");
  const struct {
    Range range;
    const char* replacement;
    const char* expected;
  } edits[] = {
      {{{2, 3}, {2, 3}}, "2", "[A]\r\n{\r\nX=12\r\n}\r\n"},
      {{{2, 4}, {2, 4}}, "\r\nY=3", "[A]\r\n{\r\nX=12\r\nY=3\r\n}\r\n"},
      {{{1, 1}, {3, 3}}, "", "[A]\r\n{\r\n}\r\n"},
      {{{0, 0}, {0, 0}}, "// \xC3\xA9\r", "// \xC3\xA9\r[A]\r\n{\r\n}\r\n"},
      {{{0, 4}, {1, 0}}, "\n", "// \xC3\xA9\n[A]\r\n{\r\n}\r\n"},
      {{{4, 0}, {4, 0}}, "[B]", "// \xC3\xA9\n[A]\r\n{\r\n}\r\n[B]"},
      {{{0, 0}, {99, 0}}, "", ""},
  };
  for (const auto& edit : edits) {
    applyChange(document, edit.range, edit.replacement, PositionEncoding::Utf16);
    ASSERT_EQ(document.text, edit.expected);
    ASSERT_EQ(viewOf(document.lines), viewOf(LineIndex(document.text))) << edit.expected;
  }
}

TEST(ReplaceText, IndexesTheNewText) {
  Document document = documentOf("ab\ncd");
  replaceText(document, "x\ry\r\nz");
  EXPECT_EQ(document.text, "x\ry\r\nz");
  EXPECT_EQ(viewOf(document.lines), viewOf(LineIndex("x\ry\r\nz")));
}

// Short texts live inside the string, so a copied or moved document must
// view its own bytes, not those it came from.
TEST(Document, ACopyOrAMovedDocumentIndexesItsOwnText) {
  Document original = documentOf("ab\ncd");
  const Document copy = original;
  Document assigned;
  assigned = original;
  original.text.assign("XXXXXX");
  EXPECT_EQ(copy.lines.line(1), "cd");
  EXPECT_EQ(assigned.lines.line(1), "cd");

  Document source = documentOf("ab\ncd");
  Document moved = std::move(source);
  source = documentOf("XXXXXX");
  EXPECT_EQ(moved.lines.line(1), "cd");
  Document moveAssigned;
  moveAssigned = std::move(moved);
  moved = documentOf("XXXXXX");
  EXPECT_EQ(moveAssigned.lines.line(1), "cd");
}

}  // namespace
}  // namespace dfn::lsp

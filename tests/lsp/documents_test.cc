// applyChange: ranges in the negotiated encoding, reversed and out of bounds.
#include "lsp/documents.h"

#include <gtest/gtest.h>

#include <string>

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

class ApplyChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ApplyChange, ReplacesTheRange) {
  const ChangeCase& change = GetParam();
  std::string text = change.text;
  applyChange(text, change.range, change.replacement, change.encoding);
  EXPECT_EQ(text, change.expected);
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
            "lone_carriage_return_ends_a_line", "ab\rcd", {{1, 0}, {1, 1}}, "X", kUtf16, "ab\rXd"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace dfn::lsp

// The streaming JSON writer: strings escaped as JSON wants them, and the
// text handed on in pieces of 64 KiB, the rest at flush.
#include "lsp/json_out.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dfn::lsp {
namespace {

// Everything `write` writes, in the pieces the writer handed on.
template <typename Write>
std::vector<std::string> piecesOf(Write write) {
  std::vector<std::string> pieces;
  {
    JsonOut out([&](std::string_view piece) { pieces.emplace_back(piece); });
    write(out);
  }
  return pieces;
}

struct EscapeCase {
  std::string text;
  std::string written;
};

TEST(JsonOut, StringsAreEscapedAsJsonWantsThem) {
  const std::vector<EscapeCase> cases = {
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      // DEL and UTF-8 go as they are; so does a byte that is no UTF-8.
      {"\x7f\xC3\xA9\xF0\x9F\x98\x80\xFF", "\"\x7f\xC3\xA9\xF0\x9F\x98\x80\xFF\""},
      {"/", R"("/")"},
  };
  for (const EscapeCase& c : cases) {
    const std::vector<std::string> pieces = piecesOf([&](JsonOut& out) { out.string(c.text); });
    EXPECT_EQ(pieces, std::vector<std::string>{c.written}) << c.written;
  }
}

TEST(JsonOut, NumbersAndRawTextGoTogether) {
  const std::vector<std::string> pieces = piecesOf([](JsonOut& out) {
    out.raw("[").number(-9223372036854775807 - 1).raw(",").number(0).raw(",").number(42).raw("]");
  });
  EXPECT_EQ(pieces, std::vector<std::string>{"[-9223372036854775808,0,42]"});
}

TEST(JsonOut, HandsOnPiecesOf64KibAndTheRestAtFlush) {
  std::vector<std::string> pieces;
  JsonOut out([&](std::string_view piece) { pieces.emplace_back(piece); });
  for (int i = 0; i < 65535; ++i) {
    out.raw("x");
  }
  EXPECT_TRUE(pieces.empty());
  out.raw("y").raw("z");
  ASSERT_EQ(pieces.size(), 1U);
  EXPECT_EQ(pieces[0], std::string(65535, 'x') + "y");
  out.flush();
  ASSERT_EQ(pieces.size(), 2U);
  EXPECT_EQ(pieces[1], "z");
  // Nothing is left to hand on: a flush hands on no empty piece.
  out.flush();
  EXPECT_EQ(pieces.size(), 2U);
}

}  // namespace
}  // namespace dfn::lsp

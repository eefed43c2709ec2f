// Positions in a document's text as the protocol counts them.
//
// A position is a line and a character offset in that line, both from 0.
// Lines end at LF, CR LF or a lone CR (the protocol's three line ends); the
// character offset counts UTF-16 code units by default, or bytes when the
// client chose UTF-8. The text is UTF-8 (the protocol carries it in JSON);
// a byte that is not part of a valid sequence counts as one unit. Positions
// past the end of a line mean its end, lines past the last one the end of the
// text. Nothing raises but std::bad_alloc.
#ifndef DFN_LSP_POSITIONS_H
#define DFN_LSP_POSITIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dfn::lsp {

enum class PositionEncoding : std::uint8_t { Utf16, Utf8 };

struct Position {
  std::int64_t line = 0;
  std::int64_t character = 0;
  bool operator==(const Position&) const = default;
};

// The count of units of `text` (a part of one line) in `encoding`.
std::int64_t unitsOf(std::string_view text, PositionEncoding encoding);

// The byte length of the first `units` units of `line` (all of it when it has
// fewer); a unit inside a character moves to the character's end.
std::size_t bytesOfUnits(std::string_view line, std::int64_t units, PositionEncoding encoding);

// The start of every line of a text. The index views the text: it is valid
// while the text is, and follows the edits made to the text through
// replace(), which update it where they land.
class LineIndex {
 public:
  // The index of the empty text.
  LineIndex() : LineIndex(std::string_view{}) {}
  explicit LineIndex(std::string_view text);

  std::size_t lineCount() const { return starts_.size(); }
  // The text of line `line` (< lineCount()) without its line end.
  std::string_view line(std::size_t line) const;
  // The line that holds byte `offset` (<= the text's size).
  std::size_t lineOf(std::size_t offset) const;
  Position positionOf(std::size_t offset, PositionEncoding encoding) const;
  std::size_t offsetOf(const Position& position, PositionEncoding encoding) const;
  // The position of the end of the text.
  Position end(PositionEncoding encoding) const { return positionOf(text_.size(), encoding); }
  // True when a line ends at a lone CR: lines counted at LF alone then differ.
  bool hasLoneCarriageReturn() const { return loneCarriageReturns_ > 0; }

  // Replaces the `removed` bytes at `start` of `text`, the string this index
  // views, with `replacement`, and updates the index: the line starts after
  // the edit shift, and only the bytes around the edit are scanned, so an
  // edit costs the replacement's size and a pass over the line starts, not a
  // pass over the text. Needs `start` + `removed` <= the text's size.
  void replace(std::string& text, std::size_t start, std::size_t removed,
               std::string_view replacement);
  // Views `sameText`, which holds the bytes of the text viewed so far (a copy
  // of it, or the same string after it moved).
  void rebind(std::string_view sameText) { text_ = sameText; }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
  std::size_t loneCarriageReturns_ = 0;  // lines that end at a lone CR
};

// The byte offset of the start of line `line` when lines end at LF alone, as
// the checker counts them; the text's size when it has fewer lines.
std::size_t offsetOfFeedLine(std::string_view text, std::size_t line);

}  // namespace dfn::lsp

#endif  // DFN_LSP_POSITIONS_H

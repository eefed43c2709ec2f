// Slow, obviously-correct models of the checker's text rules, written apart
// from the library so that the fuzz targets can compare the two.
//
// Everything here works on byte strings one byte at a time and favours being
// easy to read over being fast. Line numbers count from 0.
#ifndef DFN_FUZZ_REFERENCE_MODEL_H
#define DFN_FUZZ_REFERENCE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace dfn::fuzz {

// Ends the run as a crash, so that libFuzzer keeps the input, when an oracle
// and the library disagree.
inline void expect(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "oracle mismatch: %s\n", what);
    std::abort();
  }
}

inline bool isSpaceByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::string trimmed(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && isSpaceByte(text[end - 1])) {
    --end;
  }
  std::size_t begin = 0;
  while (begin < end && isSpaceByte(text[begin])) {
    ++begin;
  }
  return std::string(text.substr(begin, end - begin));
}

inline std::string upper(std::string_view text) {
  std::string result;
  for (const char c : text) {
    result.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return result;
}

inline bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }

// The comment cut and the blank trim; a line of blanks only stays as it is.
inline std::string cleaned(std::string_view line) {
  std::string text(line.substr(0, line.find("//")));
  bool allBlank = true;
  for (const char c : text) {
    allBlank = allBlank && isLineBlank(c);
  }
  if (allBlank) {
    return text;
  }
  while (isLineBlank(text.back())) {
    text.pop_back();
  }
  std::size_t begin = 0;
  while (isLineBlank(text[begin])) {
    ++begin;
  }
  return text.substr(begin);
}

struct ModelLine {
  std::string text;      // cut at its first NUL and at 2047 characters
  bool tooLong = false;  // it had more than 2047 characters
  bool heldNul = false;  // a NUL byte was cut off (never said of a line too long)
};

// Every line of `bytes` as a text-mode reader sees them, going on past
// over-long lines: 0x1A ends the input, a CR directly before a LF is dropped.
inline std::vector<ModelLine> allLinesOf(std::string_view bytes) {
  constexpr std::size_t kMaxLength = 2047;
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<ModelLine> lines;
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    std::string_view raw = bytes.substr(0, feed);
    bytes = feed == std::string_view::npos ? std::string_view() : bytes.substr(feed + 1);
    if (feed != std::string_view::npos && !raw.empty() && raw.back() == '\r') {
      raw.remove_suffix(1);
    }
    ModelLine line;
    line.tooLong = raw.size() > kMaxLength;
    raw = raw.substr(0, kMaxLength);
    line.heldNul = !line.tooLong && raw.find('\0') != std::string_view::npos;
    line.text = std::string(raw.substr(0, raw.find('\0')));
    lines.push_back(line);
  }
  return lines;
}

// The lines as the reader of a check that stops at the first fault sees
// them: the reading ends after an over-long line.
inline std::vector<ModelLine> linesOf(std::string_view bytes) {
  std::vector<ModelLine> lines;
  for (ModelLine& line : allLinesOf(bytes)) {
    lines.push_back(line);
    if (line.tooLong) {
      break;
    }
  }
  return lines;
}

// The edit distance of `a` and `b` where one step inserts, removes or
// changes a byte or swaps two neighbours (optimal string alignment).
inline std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = d[i - 1][j - 1] + change;
      best = best < d[i - 1][j] + 1 ? best : d[i - 1][j] + 1;
      best = best < d[i][j - 1] + 1 ? best : d[i][j - 1] + 1;
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = best < d[i - 2][j - 2] + 1 ? best : d[i - 2][j - 2] + 1;
      }
      d[i][j] = best;
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace dfn::fuzz

#endif  // DFN_FUZZ_REFERENCE_MODEL_H

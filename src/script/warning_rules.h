// The tests on one line's text by which the checker finds its warnings.
//
// Each takes a line as the checker holds it and never raises. They run only
// in checks that are asked for warnings.
#ifndef DFN_SCRIPT_WARNING_RULES_H
#define DFN_SCRIPT_WARNING_RULES_H

#include <string_view>

#include "text/text.h"

namespace dfn {

// Line 0 as read begins as a UTF-16 file does: FF FE or FE FF.
inline bool startsUtf16(std::string_view raw) {
  return raw.starts_with("\xFF\xFE") || raw.starts_with("\xFE\xFF");
}

// Line 0 as read begins with the UTF-8 byte order mark, EF BB BF.
inline bool startsWithByteOrderMark(std::string_view raw) {
  return raw.starts_with("\xEF\xBB\xBF");
}

// Anything but white space (the six characters of the trim) after the first
// character, the brace, of a cleaned "{" or "}" line.
inline bool hasTextAfterBrace(std::string_view line) { return !trimLeft(line.substr(1)).empty(); }

// Anything but white space after the first "]" of a cleaned header line,
// which holds one.
inline bool hasTextAfterHeader(std::string_view line) {
  return !trimLeft(line.substr(line.find(']') + 1)).empty();
}

// Whether the first "//" of `raw`, the entry line as read, follows a ":" and
// an "=" before it, so that it cut a value such as http://x short. `line` is
// `raw` cleaned (a view into it) and holds an "=": the cut, when there was
// one, lies right after the cleaned line, which then ends in the ":".
inline bool commentCutsAfterColon(std::string_view raw, std::string_view line) {
  const auto cut = static_cast<std::size_t>(line.data() + line.size() - raw.data());
  return line.back() == ':' && raw.substr(cut).starts_with("//");
}

}  // namespace dfn

#endif  // DFN_SCRIPT_WARNING_RULES_H

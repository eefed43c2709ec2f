// How the tests show the library's values in failure messages.
#ifndef DFN_TESTS_TAGS_PRINTERS_H
#define DFN_TESTS_TAGS_PRINTERS_H

#include <ostream>

#include "dfn/tags.h"

namespace dfn {

// Sits in the enum's own namespace, where googletest looks for it. Each case returns, so the last
// line is reached only by a value outside the list, shown as its number. Leaving out a default
// lets compilers warn about an unlisted kind.
inline void PrintTo(ValueKind kind, std::ostream* os) {
  switch (kind) {
    case ValueKind::None:
      *os << "None";
      return;
    case ValueKind::FirstNumber:
      *os << "FirstNumber";
      return;
    case ValueKind::Text:
      *os << "Text";
      return;
    case ValueKind::UpperText:
      *os << "UpperText";
      return;
    case ValueKind::Flag:
      *os << "Flag";
      return;
    case ValueKind::ClearedText:
      *os << "ClearedText";
      return;
    case ValueKind::SecondNumber:
      *os << "SecondNumber";
      return;
  }
  *os << "ValueKind(" << static_cast<int>(kind) << ")";
}

}  // namespace dfn

#endif  // DFN_TESTS_TAGS_PRINTERS_H

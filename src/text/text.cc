/*
 * Upper-cases a-z in place or in a copy; other bytes stay unchanged.
 */
#include "text/text.h"

namespace dfn {

void upperCaseInPlace(std::string& text) {
  for (char& c : text) {
    c = toUpperAscii(c);
  }
}

std::string upperCased(std::string_view text) {
  std::string result(text);
  upperCaseInPlace(result);
  return result;
}

}  // namespace dfn

/*
 * Finds the bracketed text of a header line; one function reports a malformed line as an empty
 * optional, the other turns that into a CheckError.
 */
#include "script/section_header.h"

#include "dfn/error.h"
#include "script/faults.h"
#include "text/text.h"

namespace dfn {

std::optional<std::string_view> findSectionHeader(std::string_view line) {
  const std::size_t open = line.find('[');
  const std::size_t close = line.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  // For "[ A ]x" the brackets are at 0 and 4, so 3 bytes are cut out and trimmed to "A".
  return trimWhitespace(line.substr(open + 1, close - open - 1));
}

std::string_view parseSectionHeader(std::string_view line) {
  const auto header = findSectionHeader(line);
  if (!header) {
    throw CheckError(faults::invalidSectionHeader(line));
  }
  return *header;
}

}  // namespace dfn

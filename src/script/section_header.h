// The header parser of the script checker.
#ifndef DFN_SCRIPT_SECTION_HEADER_H
#define DFN_SCRIPT_SECTION_HEADER_H

#include <optional>
#include <string_view>

namespace dfn {

// The trimmed text between the first "[" and the first "]" of a cleaned
// header line (possibly empty); text after that "]" is ignored. Raises
// CheckError "Invalid section header: " + line when either bracket is missing
// or the first "]" comes before the first "[" (never for a line that begins
// with "[").
std::string_view parseSectionHeader(std::string_view line);

// The same text, or nothing where parseSectionHeader raises. Never raises.
std::optional<std::string_view> findSectionHeader(std::string_view line);

}  // namespace dfn

#endif  // DFN_SCRIPT_SECTION_HEADER_H

// The system's own form of paths where it differs from the tool's texts.
//
// On Windows paths are UTF-16 while the tool's texts are bytes, shown as
// UTF-8: these convert between the two, and give the C runtime's error
// number (errno) for a system error code, so that file-system messages carry
// the C runtime's description of the error. Elsewhere paths are the bytes
// themselves and nothing here is declared. Nothing raises but std::bad_alloc.
#ifndef DFN_TEXT_NATIVE_PATH_H
#define DFN_TEXT_NATIVE_PATH_H

#if defined(_WIN32)

#include <optional>
#include <string>
#include <string_view>

namespace dfn {

// `text` read as UTF-8; nothing when it is no UTF-8.
std::optional<std::wstring> widePath(std::string_view text);

// `text` written as UTF-8; nothing when it holds an unpaired surrogate.
std::optional<std::string> utf8Text(std::wstring_view text);

// The errno that the C runtime sets for the system error `systemError`.
int errorNumberOf(unsigned long systemError);

}  // namespace dfn

#endif  // _WIN32

#endif  // DFN_TEXT_NATIVE_PATH_H

// Paths as the system under test spells them.
//
// The Windows build runs its programs under wine, where a path that starts
// with "/" is a Linux path: the tests give such paths to the programs with
// the drive letter that wine maps to "/" (Z:), in Windows' own spelling.
#ifndef DFN_TESTS_SUPPORT_SYSTEM_PATH_H
#define DFN_TESTS_SUPPORT_SYSTEM_PATH_H

#include <filesystem>
#include <string>
#include <string_view>

namespace dfn::testing {

// The separator the programs join paths with.
#if defined(_WIN32)
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The end of the programs' progress, success and fault lines (dfndump's
// records end in "\n" everywhere).
#if defined(_WIN32)
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// `path` (a UTF-8 text, "/"-separated) as the system spells it: on Windows
// with "\" and, when it starts with "/", with the drive letter Z:.
std::string systemPath(std::string_view path);

// `relative` below `directory`, joined as the programs join paths.
std::string under(std::string_view directory, std::string_view relative);

// `text` read as UTF-8, for the file-system library and the system's calls.
std::filesystem::path fsPath(std::string_view text);
// A file-system path as UTF-8 text.
std::string utf8(const std::filesystem::path& path);

#if defined(_WIN32)
// `text` read as UTF-8; raises std::runtime_error when it is no UTF-8.
std::wstring widened(std::string_view text);
#endif

}  // namespace dfn::testing

#endif  // DFN_TESTS_SUPPORT_SYSTEM_PATH_H

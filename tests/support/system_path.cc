/*
 * Converts the tests' "/"-separated UTF-8 text to the programs' spelling and to and from the
 * file-system library's path type. Off Windows, systemPath returns its text unchanged, so under
 * merely joins.
 */
#include "support/system_path.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <stdexcept>

namespace dfn::testing {

std::string systemPath(std::string_view path) {
  std::string spelled(path);
#if defined(_WIN32)
  if (!spelled.empty() && spelled.front() == '/') {
    // The drive goes in before the loop: "/tmp/a" becomes "Z:/tmp/a", then "Z:\tmp\a".
    spelled.insert(0, "Z:");
  }
  for (char& c : spelled) {
    c = c == '/' ? '\\' : c;
  }
#endif
  return spelled;
}

std::string under(std::string_view directory, std::string_view relative) {
  return std::string(directory) + kSeparator + systemPath(relative);
}

std::filesystem::path fsPath(std::string_view text) {
  return {std::u8string(text.begin(), text.end())};
}

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

#if defined(_WIN32)
std::wstring widened(std::string_view text) {
  // MultiByteToWideChar fails on a length of 0, so a count of 0 further down can only mean
  // failure.
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int count =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (count <= 0) {
    throw std::runtime_error("not UTF-8: " + std::string(text));
  }
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), count);
  return wide;
}
#endif

}  // namespace dfn::testing

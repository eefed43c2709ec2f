#include "lsp/file_system.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace dfn::lsp {

std::optional<std::string> fileBytes(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad()) {
    return std::nullopt;
  }
  return std::move(bytes).str();
}

std::string joinedPath(const std::string& folder, std::string_view name) {
#if defined(_WIN32)
  constexpr char kPreferredSeparator = '\\';
#else
  constexpr char kPreferredSeparator = '/';
#endif
  std::string path = folder;
  if (path.empty() || kPathSeparators.find(path.back()) == std::string_view::npos) {
    path.push_back(kPreferredSeparator);
  }
  path.append(name);
  return path;
}

bool isFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace dfn::lsp

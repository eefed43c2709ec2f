#include "support/temp_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace dfn::testing {
namespace {

namespace fs = std::filesystem;

void makeParents(const std::string& path) { fs::create_directories(fs::path(path).parent_path()); }

// Gives back every permission below `root`, so that removal can enter it.
void restorePermissions(const fs::path& root) {
  std::error_code error;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
}

}  // namespace

TempTree::TempTree() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/dfn-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  root_ = buffer.data();
  ::chmod(root_.c_str(), 0755);
}

TempTree::~TempTree() {
  std::error_code error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    restorePermissions(root_);
    fs::remove_all(root_, error);
    if (!error) {
      return;
    }
  }
}

std::string TempTree::path(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

std::string TempTree::write(std::string_view relative, std::string_view content) const {
  const std::string full = path(relative);
  makeParents(full);
  std::ofstream file(full, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file) {
    throw std::runtime_error("cannot write " + full);
  }
  return full;
}

std::string TempTree::makeDirectory(std::string_view relative) const {
  const std::string full = path(relative);
  fs::create_directories(full);
  return full;
}

std::string TempTree::symlink(std::string_view relative, std::string_view target) const {
  const std::string full = path(relative);
  makeParents(full);
  fs::create_symlink(fs::path(target), full);
  return full;
}

void TempTree::chmod(std::string_view relative, unsigned mode) const {
  if (::chmod(path(relative).c_str(), mode) != 0) {
    throw std::runtime_error("chmod failed");
  }
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace dfn::testing

/*
 * Makes a uniquely named directory for a test, fills it with fixtures on request and deletes it
 * when the TempTree object dies. Relative names go through path(), which puts them below the root
 * in the system's spelling, and fsPath then turns that text into a library path.
 */
#include "support/temp_tree.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/system_path.h"

namespace dfn::testing {
namespace {

namespace fs = std::filesystem;

void makeParents(const std::string& path) { fs::create_directories(fsPath(path).parent_path()); }

// Gives back every permission below `root`, so that removal can enter it.
void restorePermissions(const fs::path& root) {
  std::error_code error;
  // The root comes first, because the iterator opens it as soon as it is constructed.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Symbolic links are left out: fs::permissions follows them and would change a target that may
    // lie outside the tree. Each directory gets its permissions back before the iterator's next
    // step enters it.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
}

#if defined(_WIN32)
// A fresh folder in the user's temporary folder, a path with a drive letter.
std::string makeTemporaryDirectory() {
  const std::string base = utf8(fs::temp_directory_path());
  for (unsigned attempt = 0;; ++attempt) {
    const std::string path = base + (base.ends_with('\\') ? "" : "\\") + "dfn-test-" +
                             std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount64()) + "-" + std::to_string(attempt);
    // A directory that already exists gives false, and the next attempt number makes a new name;
    // other failures throw.
    if (fs::create_directory(fsPath(path))) {
      return path;
    }
  }
}
#else
std::string makeTemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/dfn-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a terminating
  // null.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp creates the directory with mode 0700; the chmod after it lets other users read and
  // enter it.
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  ::chmod(buffer.data(), 0755);
  return buffer.data();
}
#endif

}  // namespace

TempTree::TempTree() : root_(makeTemporaryDirectory()) {}

TempTree::~TempTree() {
  std::error_code error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    restorePermissions(fsPath(root_));
    // With an error code passed in, a failed removal does not throw out of the destructor. It
    // leads to one more pass, and then the tree stays.
    fs::remove_all(fsPath(root_), error);
    if (!error) {
      return;
    }
  }
}

std::string TempTree::path(std::string_view relative) const {
  return root_ + kSeparator + systemPath(relative);
}

std::string TempTree::write(std::string_view relative, std::string_view content) const {
  const std::string full = path(relative);
  makeParents(full);
  std::ofstream file(fsPath(full), std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers opening and
  // writing.
  if (!file) {
    throw std::runtime_error("cannot write " + full);
  }
  return full;
}

std::string TempTree::makeDirectory(std::string_view relative) const {
  const std::string full = path(relative);
  fs::create_directories(fsPath(full));
  return full;
}

std::string TempTree::symlink(std::string_view relative, std::string_view target) const {
  const std::string full = path(relative);
  makeParents(full);
  // The target is stored as given, neither placed below the root nor respelled; a relative one is
  // resolved from the link's own directory.
  fs::create_symlink(fsPath(target), fsPath(full));
  return full;
}

#if defined(_WIN32)
void TempTree::chmod(std::string_view /*relative*/, unsigned /*mode*/) const {
  throw std::runtime_error("no permission bits on Windows");
}
#else
void TempTree::chmod(std::string_view relative, unsigned mode) const {
  if (::chmod(path(relative).c_str(), mode) != 0) {
    throw std::runtime_error("chmod failed");
  }
}
#endif

std::string readFile(const std::string& path) {
  // Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an
  // empty string.
  std::ifstream file(fsPath(path), std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace dfn::testing

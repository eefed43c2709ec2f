// A temporary directory tree for fixtures, removed with everything in it.
#ifndef DFN_TESTS_SUPPORT_TEMP_TREE_H
#define DFN_TESTS_SUPPORT_TEMP_TREE_H

#include <string>
#include <string_view>

namespace dfn::testing {

class TempTree {
 public:
  // A fresh directory under $TMPDIR (or /tmp), readable by every user so that
  // tests may run programs in it as an unprivileged user; on Windows in the
  // user's temporary folder, a path with a drive letter. Paths are UTF-8.
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // root() + "/" + relative; on Windows with "\" for every "/".
  std::string path(std::string_view relative) const;

  // Each creates the missing parent directories and returns the full path.
  std::string write(std::string_view relative, std::string_view content) const;
  std::string makeDirectory(std::string_view relative) const;
  std::string symlink(std::string_view relative, std::string_view target) const;
  void chmod(std::string_view relative, unsigned mode) const;

 private:
  std::string root_;
};

// The whole content of a file.
std::string readFile(const std::string& path);

}  // namespace dfn::testing

#endif  // DFN_TESTS_SUPPORT_TEMP_TREE_H

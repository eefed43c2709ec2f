/*
 * Builds the on-disk inputs of the fault tests and runs programs on them through a wrapper or a
 * shell. The writers work on raw descriptors: each opens its target, hands the bytes to one shared
 * write loop, and turns a failed system call into an exception carrying the errno text. The two
 * runners only rearrange arguments before passing them to runProgram. One helper changes the test
 * process itself, marking its open descriptors so that programs started later do not inherit them.
 */
#include "faults/fault_fixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace dfn::testing {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// One write may take only part of the bytes, so the view shrinks by what was taken until it is
// empty: if 4 of 10 go out, the next round offers the other 6. An interrupted call took nothing
// and is repeated with the same view.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

// Owns one descriptor and closes it on scope exit, also when fail throws. It accepts the negative
// result of a failed open, so callers construct first and test get() afterwards. Copying is
// deleted because two owners would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

MeasuredResult runMeasured(const std::string& program, const std::vector<std::string>& arguments,
                           const RunOptions& options) {
  const TempTree reportFolder;
  const std::string report = reportFolder.path("peak");
  // The report path goes first, then the program and its own arguments. The folder must live until
  // the report has been read below.
  std::vector<std::string> measured{report, program};
  measured.insert(measured.end(), arguments.begin(), arguments.end());
  MeasuredResult result{runProgram(DFN_PEAK_MEMORY_PATH, measured, options), 0};
  // A report that does not begin with a number makes stol throw, so the initial 0 cannot pass for
  // a measurement.
  result.peakResidentKiB = std::stol(readFile(report));
  return result;
}

ProgramResult runInBash(std::string_view script, const std::string& program,
                        const std::vector<std::string>& arguments, const RunOptions& options) {
  std::vector<std::string> bashArguments{"-c", std::string(script), program};
  bashArguments.insert(bashArguments.end(), arguments.begin(), arguments.end());
  return runProgram("/bin/bash", bashArguments, options);
}

std::string writeCleanDataDirectory(const TempTree& tree, std::string_view relative) {
  static constexpr std::array<std::string_view, 24> kFolders{
      "items",  "npc",     "create",    "regions", "misc",     "skills", "location",  "menus",
      "spells", "newbie",  "titles",    "advance", "house",    "colors", "spawn",     "html",
      "race",   "weather", "harditems", "command", "msgboard", "carve",  "creatures", "maps"};
  const std::string base(relative);
  for (const std::string_view folder : kFolders) {
    std::string script = "[";
    script.append(folder).append("]\n{\nNAME=").append(folder).append("\n}\n");
    tree.write(base + "/" + std::string(folder) + "/main.dfn", script);
  }
  tree.write(base + "/items/priority.nfo", "last.dfn\n");
  tree.write(base + "/items/last.dfn", "[LAST]\n{\nNAME=last\n}\n");
  tree.write(base + "/items/weapons/swords/sword.dfn", "[SWORD]\n{\nNAME=sword\nWEIGHT=300\n}\n");
  tree.write(base + "/items/weapons/axes/axe.dfn", "[AXE]\n{\nNAME=axe\n}\n");
  // A lone opening brace is a fault in a script, so the tree counts as clean only while .txt files
  // are not read as scripts.
  tree.write(base + "/items/weapons/axes/notes.txt", "{\n");
  return tree.path(base);
}

std::string allProgressLines() {
  // Same order as the folders above, but two labels differ from their folder: npc is shown as
  // npcs, and regions as region.
  static constexpr std::array<std::string_view, 24> kLabels{
      "items",  "npcs",    "create",    "region",  "misc",     "skills", "location",  "menus",
      "spells", "newbie",  "titles",    "advance", "house",    "colors", "spawn",     "html",
      "race",   "weather", "harditems", "command", "msgboard", "carve",  "creatures", "maps"};
  std::string lines;
  for (const std::string_view label : kLabels) {
    lines += "Checking " + std::string(label) + "...\n";
  }
  return lines;
}

std::string makeDirectoryChain(const std::string& directory, std::string_view name, int depth) {
  const std::string component(name);
  int current = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) {
    fail("open " + directory);
  }
  std::string path = directory;
  for (int level = 0; level < depth; ++level) {
    if (::mkdirat(current, component.c_str(), 0755) != 0) {
      ::close(current);
      fail("mkdirat");
    }
    // The child is opened relative to its parent, so the parent may be closed only afterwards. At
    // most two levels are open at once, whatever the depth.
    const int next = ::openat(current, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(current);
    if (next < 0) {
      fail("openat");
    }
    current = next;
    path += "/" + component;
  }
  ::close(current);
  return path;
}

std::string sixDigits(int number) {
  std::string digits = std::to_string(number);
  // 42 gets four zeros and becomes 000042. The size test keeps the unsigned subtraction from
  // wrapping, so a number of seven digits comes back unpadded.
  return std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

void writeNumberedFiles(const std::string& directory, std::string_view prefix,
                        std::string_view suffix, int count, std::string (*content)(int number)) {
  const Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    fail("open " + directory);
  }
  for (int number = 0; number < count; ++number) {
    const std::string name = std::string(prefix) + sixDigits(number) + std::string(suffix);
    const Descriptor file(
        ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0) {
      fail("openat " + name);
    }
    // The string returned by content lives until this statement ends, long enough for the view
    // writeAll takes of it.
    writeAll(file.get(), content(number));
  }
}

void writeRepeated(const std::string& path, std::string_view head, std::string_view block,
                   std::uint64_t count, std::string_view tail) {
  const Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) {
    fail("open " + path);
  }
  writeAll(file.get(), head);
  // The same block is written each time, so a file of 1024 blocks of 1 MiB costs the test the
  // memory of one.
  for (std::uint64_t i = 0; i < count; ++i) {
    writeAll(file.get(), block);
  }
  writeAll(file.get(), tail);
}

void writeSparse(const std::string& path, std::string_view head, std::uint64_t size) {
  const Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) {
    fail("open " + path);
  }
  writeAll(file.get(), head);
  // Sets the exact length, so a size below that of head would cut head short.
  if (::ftruncate(file.get(), static_cast<off_t>(size)) != 0) {
    fail("ftruncate " + path);
  }
}

void appendToFile(const std::string& path, std::string_view text) {
  // Without O_CREAT a missing file is an error instead of a new file holding only the text.
  const Descriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (file.get() < 0) {
    fail("open " + path);
  }
  writeAll(file.get(), text);
}

void keepDescriptorsFromPrograms() {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) {
    fail("opendir /proc/self/fd");
  }
  std::vector<int> descriptors;
  while (const dirent* entry = ::readdir(listing)) {
    const int fd = std::atoi(entry->d_name);
    // The entries "." and ".." convert to 0 and drop out here with the standard three. The
    // listing's own descriptor is left out because it is closed before the flags are set.
    if (fd > STDERR_FILENO && fd != ::dirfd(listing)) {
      descriptors.push_back(fd);
    }
  }
  ::closedir(listing);
  for (const int fd : descriptors) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) {
      ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
}

void makeFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0644) != 0) {
    fail("mkfifo " + path);
  }
}

}  // namespace dfn::testing

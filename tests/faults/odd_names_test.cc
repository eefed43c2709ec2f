// File names with line ends, control characters and bytes that are not UTF-8,
// and files that vanish while a category is checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "faults/fault_fixtures.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

using namespace std::string_literals;

// Each name is echoed in messages byte for byte, whatever the bytes are.
const std::vector<std::string>& oddNames() {
  static const std::vector<std::string> names = {
      "new\nline.dfn",
      "carriage\rreturn.dfn",
      "tab\tbell\a.dfn",
      "escape\x1b[31mred.dfn",
      "latin-1 \xe9t\xe9.dfn",
      "lone \xff\xfe bytes.dfn",
      "cut \xe2\x82 short.dfn",
      "delete\x7f.dfn",
      " leading and trailing blanks .dfn",
      "quote \" and backslash \\.dfn",
  };
  return names;
}

TEST(OddNames, AreEchoedByteForByteInFaults) {
  for (const std::string& name : oddNames()) {
    SCOPED_TRACE(name);
    const TempTree tree;
    const std::string data = tree.path("data");
    tree.write("data/items/" + name, "[A]\n{\n");
    const std::string fault =
        "End of file before closing section found: " + data + "/items/" + name;
    EXPECT_EQ(runProgram(dfncheckPath(), {data, "0"}),
              (ProgramResult{"Checking category: 0\n", fault + "\n", 1}));
    EXPECT_EQ(runProgram(dfncheckPath(), {data + "/items/" + name}),
              (ProgramResult{"", fault + "\n", 1}));
  }
}

TEST(OddNames, AreEchoedByteForByteInTheVerdict) {
  for (const std::string& name : oddNames()) {
    SCOPED_TRACE(name);
    const TempTree tree;
    const std::string path = tree.write(name, "[A]\n{\n}\n");
    EXPECT_EQ(runProgram(dfncheckPath(), {path}),
              (ProgramResult{"No syntax errors detected in " + path + "\n", "", 0}));
  }
}

TEST(OddNames, AreEchoedInDataDirectoryAndPathFaults) {
  const TempTree tree;
  const std::string data = tree.makeDirectory("data \n\xff\x01");
  EXPECT_EQ(runProgram(dfncheckPath(), {data, "5"}),
            (ProgramResult{"Checking category: 5\n",
                           "Data category directory does not exist: " + data + "/skills\n", 1}));
  EXPECT_EQ(runProgram(dfncheckPath(), {data + "\x02missing"}),
            (ProgramResult{"", "Does not exist: " + data + "\x02missing\n", 1}));
}

TEST(VanishingFiles, ADanglingLinkIsPassedOver) {
  const TempTree tree;
  tree.write("data/items/a.dfn", "[A]\n{\n}\n");
  tree.symlink("data/items/gone.dfn", "removed.dfn");
  EXPECT_EQ(runProgram(dfncheckPath(), {tree.path("data"), "0"}),
            (ProgramResult{"Checking category: 0\nNo syntax errors detected \n", "", 0}));
}

// A write lease on a file: whoever opens it next is held in open() until the
// lease is given up, and this process is told which file it was.
class Lease {
 public:
  static int signalNumber() { return SIGRTMIN + 1; }

  explicit Lease(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    taken_ = fd_ >= 0 && ::fcntl(fd_, F_SETSIG, signalNumber()) == 0 &&
             ::fcntl(fd_, F_SETOWN, ::getpid()) == 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
  }
  ~Lease() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  bool taken() const { return taken_; }
  int fd() const { return fd_; }
  void release() const { ::fcntl(fd_, F_SETLEASE, F_UNLCK); }

 private:
  int fd_;
  bool taken_ = false;
};

// Blocks the lease signal in every thread made while it lives, so that only
// sigtimedwait takes it.
class BlockedSignal {
 public:
  explicit BlockedSignal(int signal) {
    sigemptyset(&set_);
    sigaddset(&set_, signal);
    ::pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~BlockedSignal() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockedSignal(const BlockedSignal&) = delete;
  BlockedSignal& operator=(const BlockedSignal&) = delete;
  const sigset_t& set() const { return set_; }

 private:
  sigset_t set_;
  sigset_t previous_;
};

// Runs dfncheck with `arguments` while `first` and `second` are leased. When
// the checker opens one of them it is held there, `whileHeld` runs (told
// whether it was `first`), and the leases are given up. Nothing when leases
// cannot be taken here.
std::optional<ProgramResult> runHeldAtFirstOpen(const std::vector<std::string>& arguments,
                                                const std::string& first, const std::string& second,
                                                const std::function<void(bool)>& whileHeld) {
  const BlockedSignal leaseSignal(Lease::signalNumber());
  const Lease firstLease(first);
  const Lease secondLease(second);
  if (!firstLease.taken() || !secondLease.taken()) {
    return std::nullopt;
  }
  auto run = std::async(std::launch::async, [&] { return runProgram(dfncheckPath(), arguments); });
  siginfo_t info{};
  const timespec patience{60, 0};  // a hang guard only
  if (::sigtimedwait(&leaseSignal.set(), &info, &patience) == Lease::signalNumber()) {
    whileHeld(info.si_fd == firstLease.fd());
  } else {
    ADD_FAILURE() << "the checker never opened a script file";
  }
  firstLease.release();
  secondLease.release();
  return run.get();
}

constexpr std::string_view kNoLeases = "file leases cannot be taken here";

// The walk reads a folder's listing whole before it checks anything in it. Of
// two listed files, whichever the checker opens first is held open by its
// lease while the other is removed: the removed one is passed over, as a file
// that is not found is, and the run passes.
//
// The other window, between an entry's type query and its opening, cannot be
// reached this way (a lease holds open() after the path has been resolved);
// a file removed there ends the run with "Can not open file: " and its path.
TEST(VanishingFiles, AFileRemovedAfterTheListingIsPassedOver) {
  const TempTree tree;
  const std::string first = tree.write("data/items/first.dfn", "[A]\n{\n}\n");
  const std::string second = tree.write("data/items/second.dfn", "[B]\n{\n}\n");
  const auto result = runHeldAtFirstOpen(
      {tree.path("data"), "0"}, first, second,
      [&](bool firstOpened) { EXPECT_EQ(::unlink((firstOpened ? second : first).c_str()), 0); });
  if (!result) {
    GTEST_SKIP() << kNoLeases;
  }
  EXPECT_EQ(*result, (ProgramResult{"Checking category: 0\nNo syntax errors detected \n", "", 0}));
}

// Two sibling folders, one file in each: while the checker is held in the
// first folder it reaches, the other folder goes. Its listing cannot be read
// when the walk comes to it, and the walk cannot advance.
TEST(VanishingFiles, AFolderRemovedAfterTheListingEndsTheWalk) {
  const TempTree tree;
  const std::string first = tree.write("data/items/one/a.dfn", "[A]\n{\n}\n");
  const std::string second = tree.write("data/items/two/b.dfn", "[B]\n{\n}\n");
  const auto result =
      runHeldAtFirstOpen({tree.path("data"), "0"}, first, second, [&](bool firstOpened) {
        const std::string folder = tree.path(firstOpened ? "data/items/two" : "data/items/one");
        EXPECT_EQ(::unlink((firstOpened ? second : first).c_str()), 0);
        EXPECT_EQ(::rmdir(folder.c_str()), 0);
      });
  if (!result) {
    GTEST_SKIP() << kNoLeases;
  }
  EXPECT_EQ(
      *result,
      (ProgramResult{"Checking category: 0\n",
                     "recursive_directory_iterator::operator++: No such file or directory\n", 1}));
}

}  // namespace
}  // namespace dfn::testing

// A folder of 100,000 script files and script files of a gibibyte, read in
// bounded memory. These are the suite's long tests (label "long").
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <string>

#include "faults/fault_fixtures.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

constexpr int kFileCount = 100000;

// Far below the gibibyte a run would need to hold a whole file, far above
// what the reader's fixed buffers and the sanitizers' own bookkeeping take.
constexpr long kPeakResidentLimitKiB = 32 * 1024;

// The address space a release build may use, so that a run that tries to
// hold a whole file fails at once instead of slowly.
constexpr rlim_t kAddressSpaceLimit = 64 * kMiB;

// Without the limit under the sanitizers, which cannot run under one; the
// peak resident size is still measured.
RunOptions boundedMemory() {
  RunOptions options;
  if (kAddressSpaceLimits) {
    options.limits.emplace_back(RLIMIT_AS, kAddressSpaceLimit);
  }
  return options;
}

std::string numberedSection(int number) { return "[S" + sixDigits(number) + "]\n{\n}\n"; }

// One line of dfndump's output for section S<number> of file f<number>.dfn.
std::string dumpLine(const std::string& folder, int number) {
  const std::string digits = sixDigits(number);
  std::string line = R"({"category":0,"key":"S)";
  line.append(digits).append(R"(","header":"S)").append(digits).append(R"(","filePath":")");
  line.append(folder).append("/f").append(digits);
  line.append(R"(.dfn","lineNumber":1,"entries":[]})").append("\n");
  return line;
}

// The bytes free for an unprivileged writer on the file system of `path`.
std::uint64_t freeBytes(const std::string& path) {
  struct statvfs status {};
  if (::statvfs(path.c_str(), &status) != 0) {
    return 0;
  }
  return std::uint64_t{status.f_bavail} * status.f_frsize;
}

// The inodes free for an unprivileged writer there.
std::uint64_t freeInodes(const std::string& path) {
  struct statvfs status {};
  return ::statvfs(path.c_str(), &status) == 0 ? std::uint64_t{status.f_favail} : 0;
}

TEST(LargeInputs, AFolderOfAHundredThousandScriptFiles) {
  const TempTree tree;
  if (freeBytes(tree.root()) < kGiB || freeInodes(tree.root()) < 2 * kFileCount) {
    GTEST_SKIP() << "needs 1 GiB and " << 2 * kFileCount << " inodes free in " << tree.root();
  }
  const std::string folder = tree.makeDirectory("data/items/many");
  writeNumberedFiles(folder, "f", ".dfn", kFileCount, numberedSection);

  EXPECT_EQ(runProgram(dfncheckPath(), {tree.path("data"), "0"}),
            (ProgramResult{"Checking category: 0\nNo syntax errors detected \n", "", 0}));

  // Every file's section is loaded: the dump holds all of them, in key order.
  std::string dump;
  for (int number = 0; number < kFileCount; ++number) {
    dump += dumpLine(folder, number);
  }
  EXPECT_EQ(runProgram(dfndumpPath(), {tree.path("data"), "0"}), (ProgramResult{dump, "", 0}));
}

// 512 comment lines of exactly 2047 characters: one mebibyte.
std::string longCommentLines() {
  const std::string line = "//" + std::string(2045, 'x') + "\n";
  std::string block;
  for (std::uint64_t i = 0; i < kMiB / line.size(); ++i) {
    block += line;
  }
  return block;
}

TEST(LargeInputs, AGibibyteOfLinesIsReadWholeInBoundedMemory) {
  const TempTree tree;
  if (freeBytes(tree.root()) < 2 * kGiB) {
    GTEST_SKIP() << "needs 2 GiB free in " << tree.root() << " for a real 1 GiB file";
  }
  const std::string path = tree.path("huge.dfn");
  const std::string block = longCommentLines();
  constexpr std::uint64_t kLines = 512 * 1024;  // lines 0 to 524287
  writeRepeated(path, "", block, kGiB / kMiB, "[A]\n{\nNAME=a\n}\n");

  const MeasuredResult clean = runMeasured(dfncheckPath(), {path}, boundedMemory());
  EXPECT_EQ(clean.result, (ProgramResult{"No syntax errors detected in " + path + "\n", "", 0}));
  EXPECT_LT(clean.peakResidentKiB, kPeakResidentLimitKiB);
  RecordProperty("peakResidentKiB", std::to_string(clean.peakResidentKiB));

  appendToFile(path, "}\n");  // line kLines + 4
  const MeasuredResult faulty = runMeasured(dfncheckPath(), {path}, boundedMemory());
  EXPECT_EQ(faulty.result,
            (ProgramResult{"",
                           "Section end found before section header at line: " +
                               std::to_string(kLines + 4) + " in file: " + path + "\n",
                           1}));
  EXPECT_LT(faulty.peakResidentKiB, kPeakResidentLimitKiB);
}

// One header filed over and over: each section replaces the one before, so
// only the last is held, however many there were.
TEST(LargeInputs, AHeaderFiledOverAndOverIsHeldOnce) {
  const TempTree tree;
  constexpr std::uint64_t kMiBs = 256;
  if (freeBytes(tree.root()) < 2 * kMiBs * kMiB) {
    GTEST_SKIP() << "needs " << 2 * kMiBs << " MiB free in " << tree.root();
  }
  const std::string section = "[Same]\n{\nNAME=a\nVALUE=0x10 5\n}\n";
  std::string block;
  while (block.size() + section.size() <= kMiB) {
    block += section;
  }
  block.append(kMiB - block.size(), '\n');
  const std::string path = tree.path("same.dfn");
  writeRepeated(path, "", block, kMiBs, "");

  const MeasuredResult run = runMeasured(dfncheckPath(), {path}, boundedMemory());
  EXPECT_EQ(run.result, (ProgramResult{"No syntax errors detected in " + path + "\n", "", 0}));
  RecordProperty("peakResidentKiB", std::to_string(run.peakResidentKiB));
  // AddressSanitizer holds freed memory back (its quarantine, 256 MiB) before
  // reusing it, and every replaced section is freed memory.
  if (!kAddressSanitizer) {
    EXPECT_LT(run.peakResidentKiB, kPeakResidentLimitKiB);
  }
}

TEST(LargeInputs, AGibibyteOfNulBytesIsOneOverlongLine) {
  struct Case {
    const char* name;
    std::string head;
    int faultLine;
  };
  const Case cases[] = {
      {"nothing but a hole", "", 0},
      {"a clean section, then a hole", "[A]\n{\nNAME=a\n}\n", 4},
  };
  for (const Case& sparse : cases) {
    SCOPED_TRACE(sparse.name);
    const TempTree tree;
    const std::string path = tree.path("sparse.dfn");
    writeSparse(path, sparse.head, kGiB + 1);
    const MeasuredResult run = runMeasured(dfncheckPath(), {path}, boundedMemory());
    EXPECT_EQ(run.result,
              (ProgramResult{"",
                             "Line longer than 2047 characters at line: " +
                                 std::to_string(sparse.faultLine) + " in file: " + path + "\n",
                             1}));
    EXPECT_LT(run.peakResidentKiB, kPeakResidentLimitKiB);
  }
}

}  // namespace
}  // namespace dfn::testing

// Fixtures and runners for the end-to-end fault tests: special files, deep
// and wide trees, huge files, memory measurement.
#ifndef DFN_TESTS_FAULTS_FAULT_FIXTURES_H
#define DFN_TESTS_FAULTS_FAULT_FIXTURES_H

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"
#include "support/sanitizers.h"
#include "support/temp_tree.h"

namespace dfn::testing {

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20U;
inline constexpr std::uint64_t kGiB = std::uint64_t{1} << 30U;

// A run and the peak resident set size of the program, in KiB.
struct MeasuredResult {
  ProgramResult result;
  long peakResidentKiB = 0;
};

// Like runProgram, through dfn_peak_memory, so that the peak resident size is
// the program's own and not that of the test it was started from.
MeasuredResult runMeasured(const std::string& program, const std::vector<std::string>& arguments,
                           const RunOptions& options = {});

// Runs `program` through bash: `script` sees the program as $0 and
// `arguments` as $1, $2, ...
ProgramResult runInBash(std::string_view script, const std::string& program,
                        const std::vector<std::string>& arguments, const RunOptions& options = {});

// A data directory below `tree` with all 24 category folders, each holding a
// small clean script file, and a priority list and nested folders in items.
// Returns its path.
std::string writeCleanDataDirectory(const TempTree& tree, std::string_view relative);

// The 24 progress lines of all-categories mode, each with its line end.
std::string allProgressLines();

// Creates `depth` nested directories called `name` inside `directory`
// (descending by descriptor, so the chain may outgrow the path limit) and
// returns the path of the deepest one as text, however long.
std::string makeDirectoryChain(const std::string& directory, std::string_view name, int depth);

// Creates `count` files named `prefix` + six-digit number + `suffix` in
// `directory`, the content of each given by `content(number)`.
void writeNumberedFiles(const std::string& directory, std::string_view prefix,
                        std::string_view suffix, int count, std::string (*content)(int number));

// The six-digit, zero-padded decimal of `number`.
std::string sixDigits(int number);

// Writes `head`, then `count` copies of `block`, then `tail`.
void writeRepeated(const std::string& path, std::string_view head, std::string_view block,
                   std::uint64_t count, std::string_view tail);

// Writes `head` and extends the file to `size` bytes with a hole (NUL bytes
// that take no disk space).
void writeSparse(const std::string& path, std::string_view head, std::uint64_t size);

// Appends `text` to the file at `path`.
void appendToFile(const std::string& path, std::string_view text);

// Marks every descriptor above standard error close-on-exec, so that programs
// started from here get only the three standard ones (a test runner may leave
// others open in the test).
void keepDescriptorsFromPrograms();

// Creates a FIFO at `path`.
void makeFifo(const std::string& path);

}  // namespace dfn::testing

#endif  // DFN_TESTS_FAULTS_FAULT_FIXTURES_H

// Deterministic, fault-free script files and data directories for benchmarks.
//
// The same seed and size give the same bytes on every machine: the generator
// draws from its own SplitMix64 stream, not from the standard distributions,
// whose results differ between standard libraries. The files read like real
// data: sections of known and unknown keys, number pairs in decimal, octal
// and hexadecimal, comments, blank lines, indentation and some CRLF files;
// none of them holds a structural fault or an over-long line.
#ifndef DFN_BENCH_SCRIPT_GENERATOR_H
#define DFN_BENCH_SCRIPT_GENERATOR_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace dfn::bench {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, bound); `bound` > 0.
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

// Appends to `out` the text of one script file of about `bytes` bytes
// (whole sections only, at least one), with CRLF line ends when `crlf`.
void appendScriptText(std::string& out, Random& random, std::size_t bytes, bool crlf);

// One script file of about `bytes` bytes, the same for the same seed.
std::string scriptText(std::uint64_t seed, std::size_t bytes, bool crlf = false);

struct TreeSummary {
  std::uint64_t bytes = 0;            // of all .dfn files
  std::uint64_t files = 0;            // .dfn files
  std::uint64_t largestCategory = 0;  // bytes of the largest category
};

// Writes a data directory with all 24 categories below `root` (created if
// missing): nested folders, .dfn files of `meanFileBytes` on average, a
// priority.nfo in most categories, and a few files of other extensions. The
// .dfn files add up to about `totalBytes`; "items" gets about a quarter.
// Raises std::runtime_error when a file cannot be written.
TreeSummary writeDataTree(const std::string& root, std::uint64_t totalBytes,
                          std::size_t meanFileBytes);

}  // namespace dfn::bench

#endif  // DFN_BENCH_SCRIPT_GENERATOR_H

// dfngen: writes a deterministic, fault-free data directory for benchmarks.
//
//   dfngen DIR BYTES [MEAN_FILE_BYTES]
//
// Prints the byte count of the .dfn files, their count and the byte count of
// the largest category.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

#include "script_generator.h"

namespace {

bool parseCount(std::string_view text, std::uint64_t& count) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), count);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size() && count > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t bytes = 0;
  std::uint64_t meanFileBytes = 64 * 1024;
  if (argc < 3 || argc > 4 || !parseCount(argv[2], bytes) ||
      (argc == 4 && !parseCount(argv[3], meanFileBytes))) {
    std::fprintf(stderr, "usage: dfngen DIR BYTES [MEAN_FILE_BYTES]\n");
    return 2;
  }
  try {
    const auto summary = dfn::bench::writeDataTree(argv[1], bytes, meanFileBytes);
    std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(summary.bytes),
                static_cast<unsigned long long>(summary.files),
                static_cast<unsigned long long>(summary.largestCategory));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dfngen: %s\n", error.what());
    return 1;
  }
  return 0;
}

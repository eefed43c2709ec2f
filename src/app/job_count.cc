/*
 * Decides the number of threads: a valid DFN_JOBS wins, an unset one gives way to the core count
 * capped at kMaxJobCount, and a malformed one raises a usage fault.
 */
#include "app/job_count.h"

#if !defined(_WIN32)
#include <sched.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "dfn/error.h"
#include "script/faults.h"

namespace dfn {
namespace {

unsigned coreCount() {
#if defined(__EMSCRIPTEN__)
  return 1;  // a module built without threads
#elif defined(_WIN32)
  return std::max(std::thread::hardware_concurrency(), 1U);
#else
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
    if (const int count = CPU_COUNT(&cores); count > 0) {
      return static_cast<unsigned>(count);
    }
  }
  // Reached when the affinity query fails or counts nothing; hardware_concurrency may return 0,
  // hence the floor of 1.
  return std::max(std::thread::hardware_concurrency(), 1U);
#endif
}

}  // namespace

std::optional<unsigned> parseJobCount(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') {
      return std::nullopt;
    }
    // Capping at 1025 on each digit prevents overflow yet stays out of range: 4294967297 would
    // wrap to 1 in 32 bits, but here sticks at 1025 and is rejected.
    value = std::min(10 * value + static_cast<unsigned>(digit - '0'), kMaxJobCount + 1);
  }
  if (value < 1 || value > kMaxJobCount) {
    return std::nullopt;
  }
  return value;
}

unsigned jobCount() {
  const char* value =
      std::getenv("DFN_JOBS");  // NOLINT(concurrency-mt-unsafe): read before any thread
  if (value == nullptr) {
    return std::min(coreCount(), kMaxJobCount);
  }
  if (const auto count = parseJobCount(value)) {
    return *count;
  }
  throw CheckError(faults::badJobCount(value), FaultCode::Usage);
}

}  // namespace dfn

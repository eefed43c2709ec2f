// How many threads the programs check and write with.
#ifndef DFN_APP_JOB_COUNT_H
#define DFN_APP_JOB_COUNT_H

#include <optional>
#include <string_view>

namespace dfn {

inline constexpr unsigned kMaxJobCount = 1024;

// `text` as a job count: a decimal number from 1 to kMaxJobCount with
// nothing before or after its digits (no sign, no blank); nothing otherwise.
std::optional<unsigned> parseJobCount(std::string_view text);

// The value of the environment variable DFN_JOBS, or, when it is not set,
// the number of cores this process may run on. Raises the usage fault
// "DFN_JOBS must be a number from 1 to 1024: " and the value when it is set
// to anything else.
unsigned jobCount();

}  // namespace dfn

#endif  // DFN_APP_JOB_COUNT_H

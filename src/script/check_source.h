// The script checker's line loop over any byte source.
#ifndef DFN_SCRIPT_CHECK_SOURCE_H
#define DFN_SCRIPT_CHECK_SOURCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "dfn/error.h"
#include "dfn/records.h"
#include "text/byte_source.h"

namespace dfn {

// Checks the lines of `source` as the script file `path` (used as given in
// messages and records), filing closed sections in the context's store.
// Without `gathered`, raises CheckError with the first fault: a read error,
// an over-long line or one of the five structural faults. With it, keeps
// every fault there in the order met and raises only std::bad_alloc: the
// line of a fault counts as empty and checking goes on, except after a read
// error and the end of input inside a section, which come last. The first
// line of `source` is numbered `firstLine` (0 for a whole file; more to
// check the tail of a file whose head was left out).
void checkSource(CheckContext& context, ByteSource& source, const std::string& path,
                 std::vector<CheckError>* gathered = nullptr, std::int64_t firstLine = 0);

}  // namespace dfn

#endif  // DFN_SCRIPT_CHECK_SOURCE_H

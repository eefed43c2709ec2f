// The script checker's line loop over any byte source.
#ifndef DFN_SCRIPT_CHECK_SOURCE_H
#define DFN_SCRIPT_CHECK_SOURCE_H

#include <string>

#include "dfn/records.h"
#include "text/byte_source.h"

namespace dfn {

// Checks the lines of `source` as the script file `path` (used as given in
// messages and records), filing closed sections in the context's store.
// Raises CheckError with the first fault: a read error, an over-long line or
// one of the five structural faults.
void checkSource(CheckContext& context, ByteSource& source, const std::string& path);

}  // namespace dfn

#endif  // DFN_SCRIPT_CHECK_SOURCE_H

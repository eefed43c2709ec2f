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

// Where the checker files each section it closes, under `key`: its header
// upper-cased. `section` is the checker's working copy, valid during the call.
class SectionFiler {
 public:
  virtual ~SectionFiler() = default;
  virtual void file(std::string key, const DataSection& section) = 0;

 protected:
  SectionFiler() = default;
  SectionFiler(const SectionFiler&) = default;
  SectionFiler& operator=(const SectionFiler&) = default;
  SectionFiler(SectionFiler&&) = default;
  SectionFiler& operator=(SectionFiler&&) = default;
};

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

// The same, decoding entries under the context's category and filing the
// closed sections with `filer`; the context is only read. Raises the first
// fault, or gathers them in `gathered` as above.
void checkSource(const CheckContext& context, SectionFiler& filer, ByteSource& source,
                 const std::string& path, std::vector<CheckError>* gathered = nullptr);

}  // namespace dfn

#endif  // DFN_SCRIPT_CHECK_SOURCE_H

// The script checker's line loop over any byte source.
#ifndef DFN_SCRIPT_CHECK_SOURCE_H
#define DFN_SCRIPT_CHECK_SOURCE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/check.h"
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

// The same checks, asked for warnings: every warning of `options.warnings`
// and, with `options.allFaults`, every fault (as `gathered` keeps them
// above) are appended to `findings` in the order met (dfn/check.h, checkFile
// with options). Without allFaults the first fault ends the check and is
// raised, with the warnings met before it left in `findings`; the lines
// after it are still read, only to count those that hold a NUL byte for the
// nul-byte warning. With no warning asked these are the checks above.
//
// Into the context's store, a section filed under a key the store holds
// gives section-replaced. With `filer` the store is not known here and no
// section-replaced is found: `filer` is called for a section after the
// findings of its "}" line are appended and before those of the next line,
// so a filer that holds `findings` may place a section-replaced of its own
// at findings.size().
void checkSource(CheckContext& context, ByteSource& source, const std::string& path,
                 const CheckOptions& options, std::vector<CheckError>& findings);
void checkSource(const CheckContext& context, SectionFiler& filer, ByteSource& source,
                 const std::string& path, const CheckOptions& options,
                 std::vector<CheckError>& findings);

// The section-replaced warning of `replaced`, a section filed under `key`,
// when the section opened at `replacingLine` of `replacingPath` is filed
// under the same key: at the replaced section's "{" line, in its file.
CheckError sectionReplacedWarning(std::string_view key, const DataSection& replaced,
                                  const std::string& replacingPath, std::int64_t replacingLine);

}  // namespace dfn

#endif  // DFN_SCRIPT_CHECK_SOURCE_H

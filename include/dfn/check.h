// Checking script files and the categories of a data directory.
//
// Every check raises CheckError with the finished message of the first fault
// and returns normally when there is none. Closed sections are filed in the
// context's store under their upper-cased header (insert or replace). Line
// numbers in messages and records count from 0.
//
// These are also how a program loads script data into a CheckContext of its
// own, with the faults and messages of dfncheck: the caller owns the context
// and reads the store back with dfn/query.h. Successive checkFile calls add
// to one store; checkCategory empties it first. After a fault the sections
// filed before it stay in the store; the one that was open is dropped.
//
// Threads: the checks keep nothing between calls and share only constant
// tables, so several threads may each check into a context of their own at
// the same time. A context is used by one thread at a time: a check changes
// it, and nothing may read its store while a check fills it.
#ifndef DFN_CHECK_H
#define DFN_CHECK_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/categories.h"
#include "dfn/error.h"
#include "dfn/records.h"

namespace dfn {

// Where a gathering check hands each fault, and each warning it is asked
// for, in the order met.
using FaultReport = std::function<void(const CheckError& fault)>;

// A set of warning codes (dfn/error.h); a fault code is never in one.
class WarningSet {
 public:
  // The empty set.
  constexpr WarningSet() noexcept = default;

  static constexpr WarningSet none() noexcept { return {}; }
  static constexpr WarningSet all() noexcept {
    WarningSet set;
    set.bits_ = (std::uint32_t{1} << kWarningCodeCount) - 1;
    return set;
  }

  // Adds `code`; a fault code leaves the set as it is.
  constexpr WarningSet& add(FaultCode code) noexcept {
    if (severityOf(code) == Severity::Warning) {
      bits_ |= bitOf(code);
    }
    return *this;
  }
  constexpr WarningSet& remove(FaultCode code) noexcept {
    if (severityOf(code) == Severity::Warning) {
      bits_ &= ~bitOf(code);
    }
    return *this;
  }
  constexpr bool has(FaultCode code) const noexcept {
    return severityOf(code) == Severity::Warning && (bits_ & bitOf(code)) != 0;
  }
  constexpr bool empty() const noexcept { return bits_ == 0; }

  friend constexpr bool operator==(WarningSet, WarningSet) noexcept = default;

 private:
  static constexpr std::uint32_t bitOf(FaultCode code) noexcept {
    return std::uint32_t{1} << (static_cast<unsigned>(code) -
                                static_cast<unsigned>(kFirstWarningCode));
  }

  std::uint32_t bits_ = 0;
};

// What a check reports: every fault or only the first, and which warnings.
struct CheckOptions {
  // Every fault, as checkFileAll gathers them, instead of the first raised.
  bool allFaults = false;
  // The warnings to report; none by default.
  WarningSet warnings;
  // The threads that read and check the files of a category at once, the
  // calling one included (as for checkCategory); 0 counts as 1.
  unsigned threads = 1;
};

// Checks the script file at `path` (or `text`, as the content of a script
// file named `path`) as checkFile and checkText do, and hands to `report`, in
// the order the reading meets them, every warning of `options.warnings` and,
// with `options.allFaults`, every fault (as checkFileAll gathers them). On
// one line the byte warnings (utf-16, byte-order-mark, nul-byte) come first,
// then the line's fault, then its other warnings in the order of the codes,
// section-replaced last; a line that faults gives no warning of its text.
// Without allFaults the first fault ends the check and is raised, after the
// warnings met before it were handed to `report`. A file that cannot be
// opened gives its fault only; a read error keeps the warnings before it.
//
// section-replaced: a section filed under a key the store already holds
// (from this call or an earlier one into the same context); the warning is
// at the replaced section's "{" line in its file. A file that begins as
// UTF-16 gets no warning but utf-16, whichever warnings are asked for.
// Raises, besides the first fault, only std::bad_alloc and what `report`
// raises; `options.threads` is not used for one file.
void checkFile(CheckContext& context, const std::string& path, const CheckOptions& options,
               const FaultReport& report);
void checkText(CheckContext& context, std::string_view text, const std::string& path,
               const CheckOptions& options, const FaultReport& report);

// Checks the script file at `path`; `path` is used as given in messages and
// records. Raises "Can not open file: ", "Can not read file: ", an over-long
// line and the five structural faults.
void checkFile(CheckContext& context, const std::string& path);

// Checks `text` as the content of a script file named `path`.
void checkText(CheckContext& context, std::string_view text, const std::string& path);

// Check like checkFile and checkText, but gather every fault instead of
// raising the first, for editors and reports that show them all. After a
// fault of a line (an invalid header, a header inside a section, a "{" or a
// "}" before any header, an over-long line, which is one line up to its line
// end) that line counts as empty and checking goes on, so the first fault is
// the one checkFile raises, and each later one the fault checkFile would
// raise once the lines of the faults before it were made empty. The end of
// input inside a section is the last fault; a file that cannot be opened or
// read ends the list with that fault. Sections are filed as checkFile files
// them. Returns the faults in the order met (empty when there is none);
// raises only std::bad_alloc.
std::vector<CheckError> checkFileAll(CheckContext& context, const std::string& path);
std::vector<CheckError> checkTextAll(CheckContext& context, std::string_view text,
                                     const std::string& path);

// Checks category `categoryNumber` (dfn/categories.h) below `dataDirectory`:
// empties the store, sets the context's number and directory, and checks
// every script file below the category directory, the priority-listed ones
// last. A script file is a regular file whose name ends in ".dfn", matched
// byte for byte (a file "A.DFN" is not one). Raises the category and
// file-system faults and those of checkFile.
void checkCategory(CheckContext& context, std::string_view dataDirectory,
                   std::int32_t categoryNumber);

// As above, with script files named by `extension` in place of ".dfn"; it
// must start with "." and is matched byte for byte against the part of a
// file name from its last "." on. Raises std::invalid_argument, before
// anything is checked or emptied, when it does not start with ".".
//
// With `threads` above 1, as many threads (the calling one included) read
// and check the files at once; the store and the fault raised are those of
// checking them one after another, to the byte, and only the calling thread
// touches the context. The workers live for the call; the sections the
// store held before a category may be released on other threads while it
// is checked, each of them before the call returns. With 1 (or 0), and
// whenever the context's `filed` is set, the check runs on the calling
// thread and starts no thread.
void checkCategory(CheckContext& context, std::string_view dataDirectory,
                   std::int32_t categoryNumber, std::string_view extension, unsigned threads = 1);

// Checks the categories 0 to 23 in order, each as checkCategory does, and
// after each hands its category and the loaded store to `loaded`, before the
// next category empties the store. The first fault ends the sweep: it is
// raised, and `loaded` is not called for the category it ended. `threads` as
// for checkCategory; `loaded` runs on the calling thread. With more than one
// thread, the next category's files may be read and checked while `loaded`
// runs; they reach the store, and their faults the caller, only after it
// returns, as if they were read then (so `loaded` should not change the
// files of the categories after it).
void checkEveryCategory(
    CheckContext& context, std::string_view dataDirectory,
    const std::function<void(const Category& category, const SectionStore& store)>& loaded,
    unsigned threads = 1);

// Checks like checkCategory (".dfn" files, or those named by `extension`),
// but hands every fault to `report` instead of raising the first, in the
// order checkCategory would meet them: the faults of each script file as
// checkFileAll gathers them, then the next file. A directory below the
// category directory that cannot be opened or listed to its end, and an
// entry whose type cannot be read, are reported where the walk meets them
// and the walk goes on past them. A fault that leaves nothing of the
// category to check (no subdirectory for the number, a missing category
// directory, one that cannot be tested or opened, a priority list that
// cannot be tested) is reported and ends the check. Sections are filed as
// checkCategory files them. Raises only std::bad_alloc, what `report`
// raises, and, as checkCategory does, std::invalid_argument for an
// extension without its ".". `threads` as for checkCategory: the faults and
// their order are those of one thread; `report` runs on the calling thread.
void checkCategoryAll(CheckContext& context, std::string_view dataDirectory,
                      std::int32_t categoryNumber, const FaultReport& report);
void checkCategoryAll(CheckContext& context, std::string_view dataDirectory,
                      std::int32_t categoryNumber, std::string_view extension,
                      const FaultReport& report, unsigned threads = 1);

}  // namespace dfn

#endif  // DFN_CHECK_H

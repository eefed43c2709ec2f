// The one finding type of the checker: its faults and its warnings.
//
// Every fault the checker raises, its own and those of the file system, is a
// CheckError whose what() is the finished message, exactly as the command-line
// front ends print it. Beside the text it carries what a front end needs to
// place the fault: a stable code naming its kind, the path it concerns (when
// it names one) and, for the faults of a script file's lines, the line it
// concerns, counted from 0.
//
// A warning is a CheckError too, of a code whose severity is Warning: a place
// where the server loads something other than what the script says, though it
// refuses nothing. A warning is never raised; the checks that are asked for
// warnings hand them on beside the faults (dfn/check.h). Its what() is the
// message alone, without the path and line, which it carries as a fault does
// (the warnings of a whole file or folder carry a path only).
//
// The checks that gather faults catch the CheckError of a line and go on,
// and the parallel checks carry one from a worker to the calling thread.
#ifndef DFN_ERROR_H
#define DFN_ERROR_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace dfn {

// The kinds of fault. Their names (faultCodeName) are stable: front ends
// write them into machine-readable output.
enum class FaultCode {
  HeaderInSection,      // "header-in-section"
  InvalidHeader,        // "invalid-header"
  StartBeforeHeader,    // "start-before-header"
  EndBeforeHeader,      // "end-before-header"
  LineTooLong,          // "line-too-long"
  EndOfInputInSection,  // "end-of-input-in-section"
  CannotOpen,           // "cannot-open"
  CannotRead,           // "cannot-read"
  DoesNotExist,         // "does-not-exist"
  CategoryMissing,      // "category-missing"
  NoCategory,           // "no-category"
  FileSystem,           // "file-system"
  Usage,                // "usage"
  OutOfMemory,          // "out-of-memory"
  CannotWriteOutput,    // "cannot-write-output"

  // The warnings, of a script file's lines and bytes first, then of a
  // category.
  SectionDropped,         // "section-dropped"
  HeaderNotOpened,        // "header-not-opened"
  LineOutsideSection,     // "line-outside-section"
  TextAfterBrace,         // "text-after-brace"
  TextAfterHeader,        // "text-after-header"
  EmptyHeader,            // "empty-header"
  EntryDropped,           // "entry-dropped"
  NoEquals,               // "no-equals"
  BlankKey,               // "blank-key"
  CommentInValue,         // "comment-in-value"
  UnknownKey,             // "unknown-key"
  NulByte,                // "nul-byte"
  EndOfFileByte,          // "end-of-file-byte"
  ByteOrderMark,          // "byte-order-mark"
  Utf16,                  // "utf-16"
  SectionReplaced,        // "section-replaced"
  ExtensionNotRead,       // "extension-not-read"
  PriorityNameUnmatched,  // "priority-name-unmatched"
  OutsideCategories,      // "outside-categories"
};

// The first and the last warning code, and how many there are.
inline constexpr FaultCode kFirstWarningCode = FaultCode::SectionDropped;
inline constexpr FaultCode kLastWarningCode = FaultCode::OutsideCategories;
inline constexpr int kWarningCodeCount =
    static_cast<int>(kLastWarningCode) - static_cast<int>(kFirstWarningCode) + 1;

enum class Severity { Error, Warning };

// Warning for the warning codes, Error for the faults.
constexpr Severity severityOf(FaultCode code) noexcept {
  return static_cast<int>(code) >= static_cast<int>(kFirstWarningCode) ? Severity::Warning
                                                                       : Severity::Error;
}

// The stable name of `code`, such as "header-in-section" or "blank-key".
std::string_view faultCodeName(FaultCode code) noexcept;

// The code named `name` (any code, a fault's or a warning's), or nothing.
// Front ends read the codes of "--warnings=CODE,..." with it.
std::optional<FaultCode> faultCodeNamed(std::string_view name) noexcept;

class CheckError : public std::runtime_error {
 public:
  // A fault with no path and no line (a usage fault by default).
  explicit CheckError(const std::string& message, FaultCode code = FaultCode::Usage)
      : std::runtime_error(message), code_(code) {}
  // A fault or a warning that names `path` and, when `line` is given, one
  // of its lines (from 0). For the end of input inside a section the line
  // is that of the open section's "{".
  CheckError(FaultCode code, const std::string& message, std::string path,
             std::optional<std::int64_t> line = std::nullopt)
      : std::runtime_error(message), code_(code), path_(std::move(path)), line_(line) {}

  FaultCode code() const noexcept { return code_; }
  Severity severity() const noexcept { return severityOf(code_); }
  // The path the fault names, if any, exactly as the message shows it.
  const std::optional<std::string>& path() const noexcept { return path_; }
  // The line of the script file the fault concerns, from 0, if any.
  std::optional<std::int64_t> line() const noexcept { return line_; }

 private:
  FaultCode code_;
  std::optional<std::string> path_;
  std::optional<std::int64_t> line_;
};

}  // namespace dfn

#endif  // DFN_ERROR_H

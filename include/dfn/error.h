// The one fault type of the checker.
//
// Every fault the checker raises, its own and those of the file system, is a
// CheckError whose what() is the finished message, exactly as the command-line
// front ends print it. Beside the text it carries what a front end needs to
// place the fault: a stable code naming its kind, the path it concerns (when
// it names one) and, for the faults of a script file's lines, the line it
// concerns, counted from 0. Nothing inside the library catches one, except the
// script checker, which turns the header parser's error into its own fault.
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
};

// The stable name of `code`, such as "header-in-section".
std::string_view faultCodeName(FaultCode code) noexcept;

class CheckError : public std::runtime_error {
 public:
  // A fault with no path and no line (a usage fault by default).
  explicit CheckError(const std::string& message, FaultCode code = FaultCode::Usage)
      : std::runtime_error(message), code_(code) {}
  // A fault that names `path` and, when `line` is given, one of its lines
  // (from 0). For the end of input inside a section the line is that of
  // the open section's "{".
  CheckError(FaultCode code, const std::string& message, std::string path,
             std::optional<std::int64_t> line = std::nullopt)
      : std::runtime_error(message), code_(code), path_(std::move(path)), line_(line) {}

  FaultCode code() const noexcept { return code_; }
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

/*
 * Builds the wording of the faults and gives each fault code its printed name. The message
 * functions that take arguments hand them with their fixed words to join, numbers first passing
 * through decimal, and return a string that owns its text; none of them keeps state. faultCodeName
 * stands apart: it maps a code to a constant and allocates nothing.
 */
#include "script/faults.h"

#include <cstring>

#include "dfn/error.h"

namespace dfn::faults {
namespace {

// The parts are walked twice, first to add up their sizes and then to copy, so the text is
// allocated at most once. For doesNotExist("a.txt") that is 16 + 5 = 21 bytes. The views may point
// at temporaries, such as the result of decimal, as these live until the calling expression ends.
std::string join(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) {
    size += part.size();
  }
  std::string text;
  text.reserve(size);
  for (const std::string_view part : parts) {
    text += part;
  }
  return text;
}

std::string decimal(std::int64_t number) { return std::to_string(number); }

}  // namespace

std::string requiresFileName() { return "Requires the file name to check"; }

std::string doesNotExist(std::string_view path) { return join({"Does not exist: ", path}); }

// The argument is repeated as given, so it need not be a number at all.
std::string cannotProcessCategoryNumber(std::string_view argument) {
  return join({"Can not process category number: ", argument});
}

std::string unknownOption(std::string_view option, std::string_view program) {
  return join({"Unknown option: ", option, " (see ", program, " --help)"});
}

std::string optionNotTaken(std::string_view option, std::string_view program) {
  return join({"Option not taken by ", program, ": ", option, " (see ", program, " --help)"});
}

// The format names are spelled out in the text and must be kept in step with the formats the front
// ends accept.
std::string unknownFormat(std::string_view format, std::string_view program) {
  return join({"Unknown format: ", format, " (text, gnu or json; see ", program, " --help)"});
}

std::string optionNeedsValue(std::string_view option, std::string_view program) {
  return join({"Option needs a value: ", option, " (see ", program, " --help)"});
}

std::string directoryAmongFiles(std::string_view path) {
  return join({"Directory among script files: ", path,
               " (a data directory is checked alone, as the first path)"});
}

std::string unconvertibleArgument(int index) {
  return join({"Can not convert argument ", decimal(index), " to UTF-8"});
}

std::string badJobCount(std::string_view value) {
  return join({"DFN_JOBS must be a number from 1 to 1024: ", value});
}

// currentHeader is the earlier header that is still in force, while line is that of the new one.
std::string headerInSection(std::string_view currentHeader, std::int64_t line,
                            std::string_view path) {
  return join({"Section header found while in section or after sectionheader '", currentHeader,
               "' at line ", decimal(line), " in file: ", path});
}

std::string invalidHeader(std::int64_t line, std::string_view path, std::string_view cleanedLine) {
  return join({"Invalid header found at line: ", decimal(line), " in file: ", path,
               " header was: ", cleanedLine});
}

std::string sectionStartBeforeHeader(std::int64_t line, std::string_view path) {
  return join(
      {"Section start found before section header at line: ", decimal(line), " in file: ", path});
}

std::string sectionEndBeforeHeader(std::int64_t line, std::string_view path) {
  return join(
      {"Section end found before section header at line: ", decimal(line), " in file: ", path});
}

// The text holds no line number; ScriptChecker::finish puts the line of the open section into the
// CheckError instead.
std::string endOfFileInSection(std::string_view path) {
  return join({"End of file before closing section found: ", path});
}

std::string invalidSectionHeader(std::string_view line) {
  return join({"Invalid section header: ", line});
}

std::string cannotOpenFile(std::string_view path) { return join({"Can not open file: ", path}); }

std::string cannotReadFile(std::string_view path) { return join({"Can not read file: ", path}); }

// The 2047 is part of the text and does not follow the line reader's limit, so a change of that
// limit has to be made here too.
std::string lineTooLong(std::int64_t line, std::string_view path) {
  return join({"Line longer than 2047 characters at line: ", decimal(line), " in file: ", path});
}

std::string noSubdirectory(std::int32_t categoryNumber) {
  return join({"No subdirectory defined for category number: ", decimal(categoryNumber)});
}

std::string categoryDirectoryMissing(std::string_view path) {
  return join({"Data category directory does not exist: ", path});
}

// Takes the number as an argument rather than reading errno, which the allocations here could
// change. join copies the text of strerror before returning, since a later strerror call may
// overwrite it.
std::string fileSystem(std::string_view operation, int errorNumber, std::string_view path) {
  return join({operation, ": ", std::strerror(errorNumber), ": \"", path, "\""});
}

std::string fileSystem(std::string_view operation, int errorNumber) {
  return join({operation, ": ", std::strerror(errorNumber)});
}

std::string unconvertibleName(std::string_view directory) {
  return join({"Can not convert a file name to UTF-8 in directory: ", directory});
}

std::string cannotWriteOutput(int errorNumber) {
  return join({"Can not write output: ", std::strerror(errorNumber)});
}

std::string storeKeyNotUpperCase(std::string_view key) {
  return join({"A store key must not hold the bytes a to z: ", key});
}

std::string extensionWithoutDot(std::string_view extension) {
  return join({"A script file extension must start with \".\": ", extension});
}

}  // namespace dfn::faults

namespace dfn {

// The views point at string literals, so they stay valid for the whole run.
std::string_view faultCodeName(FaultCode code) noexcept {
  // There is no default case, so a compiler can warn when a new enumerator lacks a name; a value
  // outside the enumeration drops out to "unknown".
  switch (code) {
    case FaultCode::HeaderInSection:
      return "header-in-section";
    case FaultCode::InvalidHeader:
      return "invalid-header";
    case FaultCode::StartBeforeHeader:
      return "start-before-header";
    case FaultCode::EndBeforeHeader:
      return "end-before-header";
    case FaultCode::LineTooLong:
      return "line-too-long";
    case FaultCode::EndOfInputInSection:
      return "end-of-input-in-section";
    case FaultCode::CannotOpen:
      return "cannot-open";
    case FaultCode::CannotRead:
      return "cannot-read";
    case FaultCode::DoesNotExist:
      return "does-not-exist";
    case FaultCode::CategoryMissing:
      return "category-missing";
    case FaultCode::NoCategory:
      return "no-category";
    case FaultCode::FileSystem:
      return "file-system";
    case FaultCode::Usage:
      return "usage";
    case FaultCode::OutOfMemory:
      return "out-of-memory";
    case FaultCode::CannotWriteOutput:
      return "cannot-write-output";
  }
  return "unknown";
}

}  // namespace dfn

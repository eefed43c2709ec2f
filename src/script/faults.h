// Every fault message the checker and its front ends write, in one place.
//
// Each function returns the finished text; none raises but std::bad_alloc.
// Line numbers are written in decimal as they count, from 0.
#ifndef DFN_SCRIPT_FAULTS_H
#define DFN_SCRIPT_FAULTS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace dfn::faults {

// Command line.
std::string requiresFileName();
std::string doesNotExist(std::string_view path);
std::string cannotProcessCategoryNumber(std::string_view argument);
// `program` is the front end's name, as in "dfncheck --help".
std::string unknownOption(std::string_view option, std::string_view program);
std::string optionNotTaken(std::string_view option, std::string_view program);
std::string unknownFormat(std::string_view format, std::string_view program);
std::string optionNeedsValue(std::string_view option, std::string_view program);
std::string directoryAmongFiles(std::string_view path);
// Command-line argument `index` (1 the first) cannot be written as UTF-8 (on
// Windows, where the command line is UTF-16: an unpaired surrogate).
std::string unconvertibleArgument(int index);
std::string badJobCount(std::string_view value);

// Script files.
std::string headerInSection(std::string_view currentHeader, std::int64_t line,
                            std::string_view path);
std::string invalidHeader(std::int64_t line, std::string_view path, std::string_view cleanedLine);
std::string sectionStartBeforeHeader(std::int64_t line, std::string_view path);
std::string sectionEndBeforeHeader(std::int64_t line, std::string_view path);
std::string endOfFileInSection(std::string_view path);
std::string invalidSectionHeader(std::string_view line);
std::string cannotOpenFile(std::string_view path);
std::string cannotReadFile(std::string_view path);
std::string lineTooLong(std::int64_t line, std::string_view path);

// Categories.
std::string noSubdirectory(std::int32_t categoryNumber);
std::string categoryDirectoryMissing(std::string_view path);

// File-system failures: operation ": " description [": \"" path "\""], the
// description being the C library's text for `errorNumber`.
std::string fileSystem(std::string_view operation, int errorNumber, std::string_view path);
std::string fileSystem(std::string_view operation, int errorNumber);
// A name in `directory` that cannot be written as UTF-8 (on Windows, where
// names are UTF-16: an unpaired surrogate).
std::string unconvertibleName(std::string_view directory);

// Run-time failures.
// Written when memory ran out, so it must not need any.
inline constexpr std::string_view kOutOfMemory = "Out of memory";
std::string cannotWriteOutput(int errorNumber);

// Misuse of the library's interface: the texts of the std::invalid_argument,
// std::length_error and std::out_of_range it raises.
std::string storeKeyNotUpperCase(std::string_view key);
inline constexpr std::string_view kNullSection = "A null section can not be filed";
inline constexpr std::string_view kNoSectionUnderKey = "No section is filed under this key";
inline constexpr std::string_view kEntryLineTooLong =
    "An entry line is longer than a section can store";
std::string extensionWithoutDot(std::string_view extension);

}  // namespace dfn::faults

#endif  // DFN_SCRIPT_FAULTS_H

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
// The line after requiresFileName in the text format: where the usage is.
std::string seeHelp(std::string_view program);
std::string doesNotExist(std::string_view path);
std::string cannotProcessCategoryNumber(std::string_view argument);
// `program` is the front end's name, as in "dfncheck --help".
std::string unknownOption(std::string_view option, std::string_view program);
std::string optionNotTaken(std::string_view option, std::string_view program);
std::string unknownFormat(std::string_view format, std::string_view program);
std::string optionNeedsValue(std::string_view option, std::string_view program);
std::string directoryAmongFiles(std::string_view path);
// --category names no category (`argument` as typed).
std::string unknownCategory(std::string_view argument, std::string_view program);
// --category given while the first path is a data directory.
std::string categoryOptionWithDirectory(std::string_view program);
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

// Warnings. Each is the message alone: the front ends add where it is (the
// line, from 0, and the path), so none names the line or the file it is at.
//
// A second "{" while section `header`, opened at `openedLine`, is open.
std::string sectionDropped(std::string_view header, std::int64_t openedLine);
// The file ends while header `header` waits for its "{".
std::string headerNotOpened(std::string_view header);
std::string lineOutsideSection();
// Text after `brace`, "{" or "}", on its line.
std::string textAfterBrace(char brace);
std::string textAfterHeader();
std::string emptyHeader();
// Under the item rule, the entry of key `key` has no value.
std::string entryDropped(std::string_view key);
// A line without "=", loaded whole as the key.
std::string noEquals(std::string_view line);
std::string blankKey();
// The value of an entry line cut at a "//" after a ":"; `value` is the value
// loaded.
std::string commentInValue(std::string_view value);
// `key`, as written, is not in the tag dictionary but one edit away from
// `name`, which is.
std::string unknownKey(std::string_view key, std::string_view name);
// `lines` lines of the file hold a NUL byte.
std::string nulByte(std::int64_t lines);
std::string endOfFileByte();
std::string byteOrderMark();
std::string utf16();
// At the replaced section: replaced by section `key` opened at
// `replacingLine` in `replacingPath`; `otherFile` when that is not the
// replaced section's file.
std::string sectionReplaced(std::string_view key, std::string_view replacingPath,
                            std::int64_t replacingLine, bool otherFile);
// At the replacing section: the same pair seen from it, naming the replaced
// section's file and "{" line.
std::string sectionReplaces(std::string_view key, std::string_view replacedPath,
                            std::int64_t replacedLine, bool otherFile);
// A file whose extension, `extension` (from its last "." on), is ".dfn" but
// for the case of its letters.
std::string extensionNotRead(std::string_view extension);
// A name of priority.nfo that matches no script file of the category.
std::string priorityNameUnmatched(std::string_view name);
// `files` script files below a folder that is none of the categories'.
std::string outsideCategories(std::int64_t files);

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

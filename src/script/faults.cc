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

std::string seeHelp(std::string_view program) {
  return join({"See ", program, " --help for how to run it."});
}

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

std::string unknownCategory(std::string_view argument, std::string_view program) {
  return join({"Unknown category: ", argument,
               " (a number from 0 to 23 or a folder name such as items; see ", program,
               " --help)"});
}

std::string categoryOptionWithDirectory(std::string_view program) {
  return join(
      {"Option not taken with a data directory: --category (its category follows the "
       "directory; see ",
       program, " --help)"});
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

std::string sectionDropped(std::string_view header, std::int64_t openedLine) {
  return join({"Section '", header, "' opened at line ", decimal(openedLine),
               R"( dropped with its entries by a second "{" (end it with "}" first))"});
}

std::string headerNotOpened(std::string_view header) {
  return join({"Header '", header,
               "' not loaded: the file ends before its \"{\" (open the section or remove it)"});
}

std::string lineOutsideSection() {
  return R"(Line outside any section ignored (entries go between a section's "{" and "}"))";
}

std::string textAfterBrace(char brace) {
  return join(
      {"Text after \"", std::string_view(&brace, 1), "\" ignored (put it on a line of its own)"});
}

std::string textAfterHeader() {
  return R"(Text after the header's "]" ignored (make it a comment with "//"))";
}

std::string emptyHeader() {
  return "Empty header: the section is filed under the empty name (write its name between "
         "the brackets)";
}

std::string entryDropped(std::string_view key) {
  return join({"Entry '", key,
               "' without a value not loaded (in this category only flag keys load without "
               "one)"});
}

std::string noEquals(std::string_view line) {
  return join(
      {"Line without \"=\" loaded as the key '", line, "' with an empty value (write key=value)"});
}

std::string blankKey() {
  return "Line of blanks loaded as an entry with a blank key (remove the blanks, also those "
         "before a comment)";
}

std::string commentInValue(std::string_view value) {
  return join(
      {"Value cut at \"//\", which starts a comment even inside a value: loaded as '", value, "'"});
}

std::string unknownKey(std::string_view key, std::string_view name) {
  return join({"Unknown key '", key, "' loaded under no tag (did you mean ", name, "?)"});
}

std::string nulByte(std::int64_t lines) {
  return join({"NUL byte: the rest of the line is not read (", decimal(lines),
               lines == 1 ? " line holds one)" : " lines hold one)"});
}

std::string endOfFileByte() {
  return "Ctrl-Z byte ends the reading: the text after it is not read (remove the byte)";
}

std::string byteOrderMark() {
  return "Byte order mark read as text of line 0, so a header there is no header (save the "
         "file without it)";
}

std::string utf16() {
  return "UTF-16 file read byte by byte: nothing in it loads as written (save it as UTF-8 "
         "without a byte order mark)";
}

namespace {

constexpr std::string_view kOrderOfListing =
    " (which one wins depends on the order in which the file system lists the files)";

}  // namespace

std::string sectionReplaced(std::string_view key, std::string_view replacingPath,
                            std::int64_t replacingLine, bool otherFile) {
  return join({"Section '", key, "' replaced by the one opened at line ", decimal(replacingLine),
               " in file: ", replacingPath, otherFile ? kOrderOfListing : std::string_view()});
}

std::string sectionReplaces(std::string_view key, std::string_view replacedPath,
                            std::int64_t replacedLine, bool otherFile) {
  return join({"Section '", key, "' replaces the one opened at line ", decimal(replacedLine),
               " in file: ", replacedPath, otherFile ? kOrderOfListing : std::string_view()});
}

std::string extensionNotRead(std::string_view extension) {
  return join({"File not read: its extension \"", extension,
               R"(" is not ".dfn" exactly (rename it to end in ".dfn"))"});
}

std::string priorityNameUnmatched(std::string_view name) {
  return join({"Priority name '", name,
               "' matches no script file of the category, so nothing is read last for it"});
}

std::string outsideCategories(std::int64_t files) {
  return join({decimal(files), files == 1 ? " script file" : " script files",
               " not read: below none of the category folders"});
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

std::string_view faultCodeName(FaultCode code) noexcept {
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
    case FaultCode::SectionDropped:
      return "section-dropped";
    case FaultCode::HeaderNotOpened:
      return "header-not-opened";
    case FaultCode::LineOutsideSection:
      return "line-outside-section";
    case FaultCode::TextAfterBrace:
      return "text-after-brace";
    case FaultCode::TextAfterHeader:
      return "text-after-header";
    case FaultCode::EmptyHeader:
      return "empty-header";
    case FaultCode::EntryDropped:
      return "entry-dropped";
    case FaultCode::NoEquals:
      return "no-equals";
    case FaultCode::BlankKey:
      return "blank-key";
    case FaultCode::CommentInValue:
      return "comment-in-value";
    case FaultCode::UnknownKey:
      return "unknown-key";
    case FaultCode::NulByte:
      return "nul-byte";
    case FaultCode::EndOfFileByte:
      return "end-of-file-byte";
    case FaultCode::ByteOrderMark:
      return "byte-order-mark";
    case FaultCode::Utf16:
      return "utf-16";
    case FaultCode::SectionReplaced:
      return "section-replaced";
    case FaultCode::ExtensionNotRead:
      return "extension-not-read";
    case FaultCode::PriorityNameUnmatched:
      return "priority-name-unmatched";
    case FaultCode::OutsideCategories:
      return "outside-categories";
  }
  return "unknown";
}

std::optional<FaultCode> faultCodeNamed(std::string_view name) noexcept {
  for (int code = 0; code <= static_cast<int>(kLastWarningCode); ++code) {
    if (faultCodeName(static_cast<FaultCode>(code)) == name) {
      return static_cast<FaultCode>(code);
    }
  }
  return std::nullopt;
}

}  // namespace dfn

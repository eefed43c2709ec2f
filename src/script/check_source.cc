#include "script/check_source.h"

#include <memory>
#include <utility>

#include "dfn/check.h"
#include "dfn/error.h"
#include "script/faults.h"
#include "script/section_header.h"
#include "tags/decode_entry.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace dfn {
namespace {

// The working state of one file: Idle (no header), HeaderPending (header seen,
// no section open) and InSection (a section open).
class ScriptChecker {
 public:
  ScriptChecker(CheckContext& context, const std::string& path)
      : context_(context),
        path_(std::make_shared<const std::string>(path)),
        openSection_(std::string(), path_, 0) {}

  void handle(std::string_view line) {
    switch (line.front()) {
      case '[':
        headerLine(line);
        break;
      case '{':
        sectionStart();
        break;
      case '}':
        sectionEnd();
        break;
      default:
        if (sectionOpen_) {
          entryLine(line);
        }
        break;
    }
  }

  void finish() const {
    if (sectionOpen_) {
      throw CheckError(faults::endOfFileInSection(path()));
    }
  }

  void nextLine() { ++currentLine_; }
  std::int64_t currentLine() const { return currentLine_; }
  const std::string& path() const { return *path_; }

 private:
  void headerLine(std::string_view line) {
    if (headerSeen_) {
      throw CheckError(faults::headerInSection(currentHeader_, currentLine_, path()));
    }
    std::string_view header;
    try {
      header = parseSectionHeader(line);
    } catch (const CheckError&) {
      throw CheckError(faults::invalidHeader(currentLine_, path(), line));
    }
    currentHeader_.assign(header);
    headerSeen_ = true;
  }

  void sectionStart() {
    if (!headerSeen_) {
      throw CheckError(faults::sectionStartBeforeHeader(currentLine_, path()));
    }
    // A second "{" replaces the open section, which goes unfiled.
    openSection_.reopen(currentHeader_, static_cast<std::int32_t>(currentLine_));
    sectionOpen_ = true;
  }

  // Once per section, while entryLine runs for nearly every line: filing is
  // kept out of line so that the entry path is inlined whole where lines are
  // handled.
  [[gnu::noinline]] void sectionEnd() {
    if (!sectionOpen_) {
      throw CheckError(faults::sectionEndBeforeHeader(currentLine_, path()));
    }
    context_.sectionStore.insertCopy(upperCased(currentHeader_), openSection_);
    sectionOpen_ = false;
    headerSeen_ = false;
  }

  void entryLine(std::string_view line) {
    if (const auto decoded = decodeEntry(context_, line)) {
      openSection_.appendEntry(line, static_cast<std::int32_t>(currentLine_), *decoded);
    }
  }

  CheckContext& context_;
  std::shared_ptr<const std::string> path_;
  std::int64_t currentLine_ = 0;
  std::string currentHeader_;
  bool headerSeen_ = false;
  // The section being filled, reused for each section of the file.
  DataSection openSection_;
  bool sectionOpen_ = false;
};

}  // namespace

void checkSource(CheckContext& context, ByteSource& source, const std::string& path) {
  ScriptChecker checker(context, path);
  LineReader reader(source);
  std::string_view line;
  for (;;) {
    switch (reader.next(line)) {
      case LineReader::Status::Line:
        break;
      case LineReader::Status::End:
        checker.finish();
        return;
      case LineReader::Status::TooLong:
        throw CheckError(faults::lineTooLong(checker.currentLine(), path));
      case LineReader::Status::ReadError:
        throw CheckError(faults::cannotReadFile(path));
    }
    line = cleanLine(line);
    if (!line.empty()) {
      checker.handle(line);
    }
    checker.nextLine();
  }
}

void checkFile(CheckContext& context, const std::string& path) {
  FileSource source(path);
  if (!source.isOpen()) {
    throw CheckError(faults::cannotOpenFile(path));
  }
  checkSource(context, source, path);
}

void checkText(CheckContext& context, std::string_view text, const std::string& path) {
  StringSource source(text);
  checkSource(context, source, path);
}

}  // namespace dfn

/*
 * Splits a script into lines, follows the headers and braces around each section, and files a
 * section when its closing brace comes. Bytes go from a source through LineReader and cleanLine
 * into ScriptChecker, which picks the action by the first character of the line and keeps header,
 * open section and line number between lines. The entry points differ in where the bytes come
 * from, where closed sections go, and whether a fault is thrown or gathered. Since a gathered
 * fault returns to its caller, each handler leaves its state unchanged and returns after one.
 */
#include "script/check_source.h"

#include <memory>
#include <utility>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"
#include "script/faults.h"
#include "script/section_access.h"
#include "script/section_header.h"
#include "tags/decode_entry.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace dfn {
namespace {

// Files in a store, each section as an exact-size copy.
class StoreFiler final : public SectionFiler {
 public:
  explicit StoreFiler(SectionStore& store) : store_(store) {}
  void file(std::string key, const DataSection& section) override {
    // The checker reuses its one section for the next "{", so the store has to take a copy here.
    internal::SectionAccess::insertCopy(store_, std::move(key), section);
  }

 private:
  SectionStore& store_;
};

// The working state of one file: Idle (no header), HeaderPending (header seen,
// no section open) and InSection (a section open).
class ScriptChecker {
 public:
  // With `gathered`, faults are kept there instead of raised.
  ScriptChecker(const CheckContext& context, SectionFiler& filer, const std::string& path,
                std::vector<CheckError>* gathered, std::int64_t firstLine)
      : context_(context),
        filer_(filer),
        path_(std::make_shared<const std::string>(path)),
        currentLine_(firstLine),
        openSection_(std::string(), path_, 0),
        gathered_(gathered) {}

  // Raises `fault`, or keeps it when faults are gathered; the line that
  // caused it then counts as an empty line.
  void fault(CheckError&& fault) {
    if (gathered_ == nullptr) {
      throw std::move(fault);
    }
    gathered_->push_back(std::move(fault));
  }
  // A fault of the current line.
  void lineFault(FaultCode code, std::string&& message) {
    fault(CheckError(code, message, path(), currentLine_));
  }

  // The line must not be empty, as front() is read at once; checkLines leaves out empty lines.
  // Other text outside a section is passed over without a fault.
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

  void finish() {
    if (sectionOpen_) {
      // The section's own line is reported, since currentLine_ already stands one past the last
      // line read. A header still waiting for its "{" raises nothing here.
      fault(CheckError(FaultCode::EndOfInputInSection, faults::endOfFileInSection(path()), path(),
                       openSection_.lineNumber()));
    }
  }

  void nextLine() { ++currentLine_; }
  std::int64_t currentLine() const { return currentLine_; }
  const std::string& path() const { return *path_; }

 private:
  void headerLine(std::string_view line) {
    if (headerSeen_) {
      lineFault(FaultCode::HeaderInSection,
                faults::headerInSection(currentHeader_, currentLine_, path()));
      return;
    }
    const auto header = findSectionHeader(line);
    if (!header) {
      lineFault(FaultCode::InvalidHeader, faults::invalidHeader(currentLine_, path(), line));
      return;
    }
    currentHeader_.assign(*header);
    headerLine_ = currentLine_;
    headerSeen_ = true;
  }

  void sectionStart() {
    if (!headerSeen_) {
      lineFault(FaultCode::StartBeforeHeader,
                faults::sectionStartBeforeHeader(currentLine_, path()));
      return;
    }
    // A second "{" replaces the open section, which goes unfiled.
    internal::SectionAccess::reopen(openSection_, currentHeader_, currentLine_);
    sectionOpen_ = true;
  }

  // Once per section, while entryLine runs for nearly every line: filing is
  // kept out of line so that the entry path is inlined whole where lines are
  // handled.
  [[gnu::noinline]] void sectionEnd() {
    // A "}" straight after a header also ends up here; the header stays pending, and a later "{"
    // can still open it.
    if (!sectionOpen_) {
      lineFault(FaultCode::EndBeforeHeader, faults::sectionEndBeforeHeader(currentLine_, path()));
      return;
    }
    std::string key = upperCased(currentHeader_);
    if (context_.filed) {
      context_.filed(FiledSection{openSection_, key, headerLine_, currentLine_});
    }
    filer_.file(std::move(key), openSection_);
    sectionOpen_ = false;
    headerSeen_ = false;
  }

  void entryLine(std::string_view line) {
    // A line for which decodeEntry gives no result is dropped without a fault.
    if (const auto decoded = decodeEntry(context_, line)) {
      internal::SectionAccess::appendEntry(openSection_, line, currentLine_, *decoded);
    }
  }

  const CheckContext& context_;
  SectionFiler& filer_;
  std::shared_ptr<const std::string> path_;
  std::int64_t currentLine_;
  std::string currentHeader_;
  std::int64_t headerLine_ = 0;
  bool headerSeen_ = false;
  // The section being filled, reused for each section of the file.
  DataSection openSection_;
  // True only while headerSeen_ is true too: "{" needs a header, and "}" clears both.
  bool sectionOpen_ = false;
  // Null means faults are thrown; the vector belongs to the caller.
  std::vector<CheckError>* gathered_;
};

}  // namespace

namespace {

void checkLines(const CheckContext& context, SectionFiler& filer, ByteSource& source,
                const std::string& path, std::vector<CheckError>* gathered,
                std::int64_t firstLine) {
  ScriptChecker checker(context, filer, path, gathered, firstLine);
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
        checker.lineFault(FaultCode::LineTooLong, faults::lineTooLong(checker.currentLine(), path));
        // Reached only when gathering. The rest of the line is read away so that the next call
        // starts on a fresh line; if that fails, checking ends without finish().
        if (!reader.skipOverlongRest()) {
          checker.fault(CheckError(FaultCode::CannotRead, faults::cannotReadFile(path), path));
          return;
        }
        // The continue skips the count at the loop's end, so the long line is counted here and
        // later faults keep their right numbers.
        checker.nextLine();
        continue;
      case LineReader::Status::ReadError:
        checker.fault(CheckError(FaultCode::CannotRead, faults::cannotReadFile(path), path));
        return;
    }
    line = cleanLine(line);
    if (!line.empty()) {
      checker.handle(line);
    }
    checker.nextLine();
  }
}

}  // namespace

void checkSource(CheckContext& context, ByteSource& source, const std::string& path,
                 std::vector<CheckError>* gathered, std::int64_t firstLine) {
  StoreFiler filer(context.sectionStore);
  checkLines(context, filer, source, path, gathered, firstLine);
}

void checkSource(const CheckContext& context, SectionFiler& filer, ByteSource& source,
                 const std::string& path, std::vector<CheckError>* gathered) {
  checkLines(context, filer, source, path, gathered, 0);
}

namespace {

// Checks the file at `path`, with faults raised or gathered as checkSource.
void checkFileSource(CheckContext& context, const std::string& path,
                     std::vector<CheckError>* gathered) {
  FileSource source(path);
  if (!source.isOpen()) {
    if (gathered == nullptr) {
      throw CheckError(FaultCode::CannotOpen, faults::cannotOpenFile(path), path);
    }
    // This is then the only fault added for the file, as no line is read.
    gathered->emplace_back(FaultCode::CannotOpen, faults::cannotOpenFile(path), path);
    return;
  }
  checkSource(context, source, path, gathered);
}

}  // namespace

void checkFile(CheckContext& context, const std::string& path) {
  checkFileSource(context, path, nullptr);
}

void checkText(CheckContext& context, std::string_view text, const std::string& path) {
  StringSource source(text);
  checkSource(context, source, path, nullptr);
}

std::vector<CheckError> checkFileAll(CheckContext& context, const std::string& path) {
  std::vector<CheckError> faults;
  checkFileSource(context, path, &faults);
  return faults;
}

std::vector<CheckError> checkTextAll(CheckContext& context, std::string_view text,
                                     const std::string& path) {
  std::vector<CheckError> faults;
  StringSource source(text);
  checkSource(context, source, path, &faults);
  return faults;
}

}  // namespace dfn

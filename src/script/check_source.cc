#include "script/check_source.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"
#include "script/faults.h"
#include "script/section_access.h"
#include "script/section_header.h"
#include "script/warning_rules.h"
#include "tags/decode_entry.h"
#include "tags/entry_split.h"
#include "tags/tag_suggestion.h"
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

// What a check with warnings asks for, and where its findings go.
struct WarningRun {
  WarningSet warnings;
  std::vector<CheckError>* findings = nullptr;
  // The store the sections are filed in, for section-replaced; or none.
  const SectionStore* store = nullptr;
};

// The working state of one file: Idle (no header), HeaderPending (header seen,
// no section open) and InSection (a section open). With kWarnings, the
// warnings of the run are found as well; without, the code is that of a
// check that knows of no warning, so that it keeps its speed.
template <bool kWarnings>
class ScriptChecker {
 public:
  // With `gathered`, faults are kept there instead of raised.
  ScriptChecker(const CheckContext& context, SectionFiler& filer, const std::string& path,
                std::vector<CheckError>* gathered, std::int64_t firstLine,
                const WarningRun& run = {})
      : context_(context),
        filer_(filer),
        path_(std::make_shared<const std::string>(path)),
        currentLine_(firstLine),
        openSection_(std::string(), path_, 0),
        gathered_(gathered),
        run_(run),
        itemRule_(categoryRule(context.categoryNumber) == CategoryRule::Item) {}

  // Raises `fault`, or keeps it when faults are gathered; the line that
  // caused it then counts as an empty line. With warnings and without
  // gathering, it is held until the reading ends (raiseHeldFault()).
  void fault(CheckError&& fault) {
    if (gathered_ == nullptr) {
      if constexpr (kWarnings) {
        if (!heldFault_) {
          heldFault_.emplace(std::move(fault));
        }
        return;
      } else {
        throw std::move(fault);
      }
    }
    gathered_->push_back(std::move(fault));
  }
  // A fault of the current line.
  void lineFault(FaultCode code, std::string&& message) {
    fault(CheckError(code, message, path(), currentLine_));
  }

  void handle(std::string_view line) {
    switch (line.front()) {
      case '[':
        headerLine(line);
        break;
      case '{':
        sectionStart(line);
        break;
      case '}':
        sectionEnd(line);
        break;
      default:
        if (sectionOpen_) {
          entryLine(line);
        } else if constexpr (kWarnings) {
          ignoredLine(line);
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

  // The warnings of the bytes of a line as read (`raw`, cut at its NUL),
  // before its fault and its other warnings. `heldNul`: the line was cut at a
  // NUL byte (never so for an over-long line).
  void lineRead(std::string_view raw, bool heldNul) {
    if (currentLine_ == 0) {
      fileStart(raw);
    }
    if (heldNul && run_.warnings.has(FaultCode::NulByte)) {
      if (nulLines_ == 0) {
        nulWarning_ = run_.findings->size();
        warn(FaultCode::NulByte, std::string(), currentLine_);
      }
      ++nulLines_;
    }
  }
  // Where the raw line is needed by the warnings of the cleaned one.
  void setRawLine(std::string_view raw) { rawLine_ = raw; }

  // The end of the input: end-of-file-byte and header-not-opened, before
  // the fault of the end.
  void finishWithWarnings(LineReader& reader) {
    if (stopped()) {
      return;
    }
    if (run_.warnings.has(FaultCode::EndOfFileByte) && reader.endedByEndOfFileByte() &&
        reader.textFollowsEndOfFileByte()) {
      warn(FaultCode::EndOfFileByte, faults::endOfFileByte(),
           currentLine_ - (reader.lastLineUnterminated() ? 1 : 0));
    }
    if (headerSeen_ && !sectionOpen_ && run_.warnings.has(FaultCode::HeaderNotOpened)) {
      warn(FaultCode::HeaderNotOpened, faults::headerNotOpened(currentHeader_), headerLine_);
    }
    finish();
  }
  // Whether a held fault has ended the check.
  bool stopped() const { return heldFault_.has_value(); }
  // Whether the lines after a held fault must still be read: the nul-byte
  // warning counts the lines of the whole file.
  bool countsNulLines() const { return nulLines_ > 0; }
  void countNulLine() { ++nulLines_; }
  // Gives the nul-byte warning its count, then raises the held fault.
  void complete() {
    if (nulLines_ > 0) {
      (*run_.findings)[nulWarning_] =
          CheckError(FaultCode::NulByte, faults::nulByte(nulLines_), path(), nulLine_);
    }
    if (heldFault_) {
      throw std::move(*heldFault_);
    }
  }

 private:
  void warn(FaultCode code, std::string&& message, std::int64_t line) {
    if (code == FaultCode::NulByte) {
      nulLine_ = line;
    }
    run_.findings->emplace_back(code, message, path(), line);
  }
  bool asked(FaultCode code) const { return run_.warnings.has(code); }

  // Line 0: utf-16 makes every other warning of the file quiet; a byte
  // order mark makes line 0 an ordinary line, whose own warnings are quiet.
  void fileStart(std::string_view raw) {
    if (startsUtf16(raw)) {
      if (asked(FaultCode::Utf16)) {
        warn(FaultCode::Utf16, faults::utf16(), 0);
      }
      run_.warnings = WarningSet::none();
    } else if (startsWithByteOrderMark(raw)) {
      if (asked(FaultCode::ByteOrderMark)) {
        warn(FaultCode::ByteOrderMark, faults::byteOrderMark(), 0);
      }
      byteOrderMark_ = true;
    }
  }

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
    if constexpr (kWarnings) {
      if (asked(FaultCode::TextAfterHeader) && hasTextAfterHeader(line)) {
        warn(FaultCode::TextAfterHeader, faults::textAfterHeader(), currentLine_);
      }
      if (asked(FaultCode::EmptyHeader) && header->empty()) {
        warn(FaultCode::EmptyHeader, faults::emptyHeader(), currentLine_);
      }
    }
  }

  void sectionStart([[maybe_unused]] std::string_view line) {
    if (!headerSeen_) {
      lineFault(FaultCode::StartBeforeHeader,
                faults::sectionStartBeforeHeader(currentLine_, path()));
      return;
    }
    if constexpr (kWarnings) {
      if (sectionOpen_ && asked(FaultCode::SectionDropped)) {
        warn(FaultCode::SectionDropped,
             faults::sectionDropped(currentHeader_, openSection_.lineNumber()), currentLine_);
      }
    }
    // A second "{" replaces the open section, which goes unfiled.
    internal::SectionAccess::reopen(openSection_, currentHeader_, currentLine_);
    sectionOpen_ = true;
    if constexpr (kWarnings) {
      braceWarnings(line);
    }
  }

  // Once per section, while entryLine runs for nearly every line: filing is
  // kept out of line so that the entry path is inlined whole where lines are
  // handled.
  [[gnu::noinline]] void sectionEnd([[maybe_unused]] std::string_view line) {
    if (!sectionOpen_) {
      lineFault(FaultCode::EndBeforeHeader, faults::sectionEndBeforeHeader(currentLine_, path()));
      return;
    }
    std::string key = upperCased(currentHeader_);
    if constexpr (kWarnings) {
      braceWarnings(line);
      if (run_.store != nullptr && asked(FaultCode::SectionReplaced)) {
        replacedWarning(key);
      }
    }
    if (context_.filed) {
      context_.filed(FiledSection{openSection_, key, headerLine_, currentLine_});
    }
    filer_.file(std::move(key), openSection_);
    sectionOpen_ = false;
    headerSeen_ = false;
  }

  void braceWarnings(std::string_view line) {
    if (asked(FaultCode::TextAfterBrace) && hasTextAfterBrace(line)) {
      warn(FaultCode::TextAfterBrace, faults::textAfterBrace(line.front()), currentLine_);
    }
  }

  // At the replaced section's "{", in its file.
  void replacedWarning(const std::string& key) {
    if (const SectionStore::value_type* filed = run_.store->find(key)) {
      run_.findings->push_back(
          sectionReplacedWarning(key, *filed->second, path(), openSection_.lineNumber()));
    }
  }

  void entryLine(std::string_view line) {
    const auto decoded = decodeEntry(context_, line);
    if (decoded) {
      internal::SectionAccess::appendEntry(openSection_, line, currentLine_, *decoded);
    }
    if constexpr (kWarnings) {
      entryWarnings(line, decoded);
    }
  }

  [[gnu::noinline]] void entryWarnings(std::string_view line,
                                       const std::optional<internal::DecodedEntry>& decoded) {
    const bool blanksOnly = isBlank(line.front());
    if (!decoded) {
      if (!blanksOnly && asked(FaultCode::EntryDropped)) {
        warn(FaultCode::EntryDropped, faults::entryDropped(splitAtDelimiter(line, '=').key),
             currentLine_);
      }
      return;
    }
    // Without "=", the key is the whole line.
    const bool hasEquals = decoded->key.data() != line.data() || decoded->key.size() != line.size();
    if (!hasEquals && !blanksOnly && asked(FaultCode::NoEquals) &&
        valueKindOf(decoded->tagId) != ValueKind::Flag) {
      warn(FaultCode::NoEquals, faults::noEquals(line), currentLine_);
    }
    if (blanksOnly && asked(FaultCode::BlankKey)) {
      warn(FaultCode::BlankKey, faults::blankKey(), currentLine_);
    }
    if (hasEquals && asked(FaultCode::CommentInValue) && commentCutsAfterColon(rawLine_, line)) {
      warn(FaultCode::CommentInValue, faults::commentInValue(decoded->value), currentLine_);
    }
    if (itemRule_ && decoded->tagId == -1 && asked(FaultCode::UnknownKey) &&
        decoded->key.size() >= kShortestSuggestedKey) {
      if (const auto name = suggestedTagName(decoded->key)) {
        warn(FaultCode::UnknownKey, faults::unknownKey(decoded->key, *name), currentLine_);
      }
    }
  }

  // An ordinary line while no section is open.
  void ignoredLine(std::string_view line) {
    if (asked(FaultCode::LineOutsideSection) && line.find('=') != std::string_view::npos &&
        !(byteOrderMark_ && currentLine_ == 0)) {
      warn(FaultCode::LineOutsideSection, faults::lineOutsideSection(), currentLine_);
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

  WarningRun run_;
  bool itemRule_;
  std::string_view rawLine_;
  bool byteOrderMark_ = false;
  std::int64_t nulLines_ = 0;
  std::size_t nulWarning_ = 0;  // its place among the findings
  std::int64_t nulLine_ = 0;
  std::optional<CheckError> heldFault_;
};

}  // namespace

namespace {

void checkLines(const CheckContext& context, SectionFiler& filer, ByteSource& source,
                const std::string& path, std::vector<CheckError>* gathered,
                std::int64_t firstLine) {
  ScriptChecker<false> checker(context, filer, path, gathered, firstLine);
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
        if (!reader.skipOverlongRest()) {
          checker.fault(CheckError(FaultCode::CannotRead, faults::cannotReadFile(path), path));
          return;
        }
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

// After a fault that ends a check with warnings: the rest of the lines, read
// only to count those that hold a NUL byte.
void countNulLines(ScriptChecker<true>& checker, LineReader& reader) {
  std::string_view line;
  for (;;) {
    switch (reader.next(line)) {
      case LineReader::Status::Line:
        if (reader.cutAtNul(line)) {
          checker.countNulLine();
        }
        continue;
      case LineReader::Status::TooLong:
        if (!reader.skipOverlongRest()) {
          return;
        }
        continue;
      case LineReader::Status::End:
      case LineReader::Status::ReadError:
        return;
    }
  }
}

// The line loop with warnings: as checkLines, with the warnings of each line
// and of the end, and a fault that ends the check held until the lines are
// counted.
void readLinesWithWarnings(ScriptChecker<true>& checker, LineReader& reader,
                           const std::string& path) {
  std::string_view line;
  for (;;) {
    if (checker.stopped()) {
      if (checker.countsNulLines()) {
        countNulLines(checker, reader);
      }
      return;
    }
    switch (reader.next(line)) {
      case LineReader::Status::Line:
        break;
      case LineReader::Status::End:
        checker.finishWithWarnings(reader);
        return;
      case LineReader::Status::TooLong:
        checker.lineRead(line, false);
        checker.lineFault(FaultCode::LineTooLong, faults::lineTooLong(checker.currentLine(), path));
        if (checker.stopped()) {
          continue;
        }
        if (!reader.skipOverlongRest()) {
          checker.fault(CheckError(FaultCode::CannotRead, faults::cannotReadFile(path), path));
          return;
        }
        checker.nextLine();
        continue;
      case LineReader::Status::ReadError:
        checker.fault(CheckError(FaultCode::CannotRead, faults::cannotReadFile(path), path));
        return;
    }
    checker.lineRead(line, reader.cutAtNul(line));
    checker.setRawLine(line);
    line = cleanLine(line);
    if (!line.empty()) {
      checker.handle(line);
    }
    checker.nextLine();
  }
}

void checkLinesWithWarnings(const CheckContext& context, SectionFiler& filer, ByteSource& source,
                            const std::string& path, const CheckOptions& options,
                            std::vector<CheckError>& findings, const SectionStore* store) {
  if (options.warnings.empty()) {
    checkLines(context, filer, source, path, options.allFaults ? &findings : nullptr, 0);
    return;
  }
  const WarningRun run{options.warnings, &findings, store};
  ScriptChecker<true> checker(context, filer, path, options.allFaults ? &findings : nullptr, 0,
                              run);
  LineReader reader(source);
  readLinesWithWarnings(checker, reader, path);
  checker.complete();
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

CheckError sectionReplacedWarning(std::string_view key, const DataSection& replaced,
                                  const std::string& replacingPath, std::int64_t replacingLine) {
  const bool otherFile = replaced.filePath() != replacingPath;
  return {FaultCode::SectionReplaced,
          faults::sectionReplaced(key, replacingPath, replacingLine, otherFile),
          std::string(replaced.filePath()), replaced.lineNumber()};
}

void checkSource(CheckContext& context, ByteSource& source, const std::string& path,
                 const CheckOptions& options, std::vector<CheckError>& findings) {
  StoreFiler filer(context.sectionStore);
  checkLinesWithWarnings(context, filer, source, path, options, findings, &context.sectionStore);
}

void checkSource(const CheckContext& context, SectionFiler& filer, ByteSource& source,
                 const std::string& path, const CheckOptions& options,
                 std::vector<CheckError>& findings) {
  checkLinesWithWarnings(context, filer, source, path, options, findings, nullptr);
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

namespace {

// Hands the findings to `report` in order, also when the check raised its
// first fault, which is raised again after them.
template <typename Check>
void reportFindings(const FaultReport& report, Check&& check) {
  std::vector<CheckError> findings;
  try {
    check(findings);
  } catch (const CheckError&) {
    for (const CheckError& finding : findings) {
      report(finding);
    }
    throw;
  }
  for (const CheckError& finding : findings) {
    report(finding);
  }
}

}  // namespace

void checkFile(CheckContext& context, const std::string& path, const CheckOptions& options,
               const FaultReport& report) {
  reportFindings(report, [&](std::vector<CheckError>& findings) {
    FileSource source(path);
    if (!source.isOpen()) {
      if (!options.allFaults) {
        throw CheckError(FaultCode::CannotOpen, faults::cannotOpenFile(path), path);
      }
      findings.emplace_back(FaultCode::CannotOpen, faults::cannotOpenFile(path), path);
      return;
    }
    checkSource(context, source, path, options, findings);
  });
}

void checkText(CheckContext& context, std::string_view text, const std::string& path,
               const CheckOptions& options, const FaultReport& report) {
  reportFindings(report, [&](std::vector<CheckError>& findings) {
    StringSource source(text);
    checkSource(context, source, path, options, findings);
  });
}

}  // namespace dfn

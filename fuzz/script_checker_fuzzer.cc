// The script checker on arbitrary bytes, under each of the three category
// rules (item, keyword, plain), chosen by the first input byte.
//
// The library's verdict and section store are compared with a slow model of
// the section structure written here, and with the same check fed through a
// source that hands out its bytes in small uneven pieces (so the line reader
// refills its buffer mid-line) and, for input without CRs, with every LF
// written as CR LF. The warnings, with the first fault raised and with every
// fault gathered, are compared with a model of their own, also fed in
// pieces and with CR LF.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/tags.h"
#include "reference_model.h"
#include "script/check_source.h"
#include "script/faults.h"
#include "tags/decode_entry.h"
#include "text/byte_source.h"

namespace {

using dfn::fuzz::expect;

// A first input byte of 4 picks index 4 % 3 = 1, category 0.
constexpr std::array<std::int32_t, 3> kCategories = {-1, 0, 14};  // plain, item, keyword
// Every check of one input uses this same path, because it is part of the fault messages and of
// the digest.
const std::string kPath = "fuzz.dfn";

struct ModelEntry {
  std::int64_t lineNumber;
  std::string rawLine;
  std::string key;
  std::string value;
};

// The header keeps its own case; the line number is that of the '{' line, not of the header line.
struct ModelSection {
  std::string header;
  std::int64_t lineNumber;
  std::vector<ModelEntry> entries;
};

// A fault does not empty the store: sections closed before the faulty line stay in it and are
// compared too.
struct ModelOutcome {
  std::string fault;  // empty: the file passes
  std::map<std::string, ModelSection> store;
};

// Whether the item rule keeps the entry: an empty value only for a Flag key.
bool itemRuleKeeps(const ModelEntry& entry) {
  if (!entry.value.empty()) {
    return true;
  }
  const dfn::TagId id = dfn::tagIdOf(dfn::fuzz::upper(entry.key));
  return dfn::valueKindOf(id) == dfn::ValueKind::Flag;
}

// A line without '=' becomes the key as a whole, with an empty value. Only the first '=' splits:
// "a = b = c" gives key "a" and value "b = c". The raw line is the cleaned line, so it has no
// comment.
ModelEntry modelEntry(const std::string& line, std::int64_t lineNumber) {
  ModelEntry entry{lineNumber, line, line, ""};
  const std::size_t equals = line.find('=');
  if (equals != std::string::npos) {
    entry.key = dfn::fuzz::trimmed(line.substr(0, equals));
    entry.value = dfn::fuzz::trimmed(line.substr(equals + 1));
  }
  return entry;
}

// The section structure as a plain three-state machine over model lines.
ModelOutcome modelCheck(std::string_view bytes, std::int32_t category) {
  ModelOutcome outcome;
  std::string header;
  // Stays true while a section is open, so a '[' line faults both right after a header and inside
  // the braces. Only '}' clears it.
  bool headerSeen = false;
  std::optional<ModelSection> open;
  std::int64_t number = 0;
  for (const dfn::fuzz::ModelLine& raw : dfn::fuzz::linesOf(bytes)) {
    // Tested before the comment cut, so a line that is too long faults even when most of it is a
    // comment.
    if (raw.tooLong) {
      outcome.fault = dfn::faults::lineTooLong(number, kPath);
      return outcome;
    }
    const std::string line = dfn::fuzz::cleaned(raw.text);
    // Nothing is left after the cut, as with a line that starts with "//". A line of blanks is not
    // empty here: inside a section it goes on to become an entry with the blanks as its key.
    if (line.empty()) {
    } else if (line[0] == '[') {
      const std::size_t close = line.find(']');
      // This comes before the search result for ']' is judged, so "[B" after an earlier header
      // reports the repeated header, not the missing bracket.
      if (headerSeen) {
        outcome.fault = dfn::faults::headerInSection(header, number, kPath);
        return outcome;
      }
      if (close == std::string::npos) {
        outcome.fault = dfn::faults::invalidHeader(number, kPath, line);
        return outcome;
      }
      // For "[ Sword ] x" the bracket is at 8, so 7 characters from index 1 are taken and trimmed
      // to "Sword"; what follows ']' is ignored.
      header = dfn::fuzz::trimmed(line.substr(1, close - 1));
      headerSeen = true;
    } else if (line[0] == '{') {
      if (!headerSeen) {
        outcome.fault = dfn::faults::sectionStartBeforeHeader(number, kPath);
        return outcome;
      }
      // A second '{' before the '}' starts the section afresh: the entries gathered so far are
      // dropped and the line number becomes the new one.
      open = ModelSection{header, number, {}};
    } else if (line[0] == '}') {
      if (!open) {
        outcome.fault = dfn::faults::sectionEndBeforeHeader(number, kPath);
        return outcome;
      }
      // The key is the upper-cased header, so a later [sword] replaces an earlier [SWORD] whole;
      // entries are not merged.
      outcome.store.insert_or_assign(dfn::fuzz::upper(open->header), *open);
      open.reset();
      headerSeen = false;
    } else if (open) {
      // Only reached with a section open; other text outside the braces is skipped without a
      // fault.
      ModelEntry entry = modelEntry(line, number);
      if (dfn::categoryRule(category) != dfn::CategoryRule::Item || itemRuleKeeps(entry)) {
        open->entries.push_back(entry);
      }
    }
    // Skipped and blank lines count too, so numbers match positions in the input.
    ++number;
  }
  // A header with no '{' after it passes; only an unclosed section faults at the end.
  if (open) {
    outcome.fault = dfn::faults::endOfFileInSection(kPath);
  }
  return outcome;
}

// One warning or fault as the check reports it.
struct Finding {
  std::string code;
  std::int64_t line = -1;  // -1: none
  std::string message;
  bool operator==(const Finding&) const = default;
};

struct FindingsOutcome {
  std::vector<Finding> findings;  // as reported, in order
  std::string raised;             // the fault raised, if any
  bool operator==(const FindingsOutcome&) const = default;
};

bool startsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool isBlankOnly(std::string_view text) {
  for (const char c : text) {
    if (!dfn::fuzz::isLineBlank(c)) {
      return false;
    }
  }
  return true;
}

bool holdsNonSpace(std::string_view text) {
  for (const char c : text) {
    if (!dfn::fuzz::isSpaceByte(c)) {
      return true;
    }
  }
  return false;
}

// The first name, in the order of definition, one edit from `upperKey`.
std::string nearestName(const std::string& upperKey) {
  for (const dfn::TagName& tag : dfn::tagNames()) {
    if (dfn::fuzz::editDistance(upperKey, tag.name) == 1) {
      return std::string(tag.name);
    }
  }
  return "";
}

// The warnings and faults of a script file, read as the issue of warnings
// describes them, line by line and one rule at a time.
class WarningModel {
 public:
  WarningModel(std::int32_t category, bool allFaults)
      : itemRule_(dfn::categoryRule(category) == dfn::CategoryRule::Item), allFaults_(allFaults) {}

  FindingsOutcome run(std::string_view bytes) {
    const std::vector<dfn::fuzz::ModelLine> lines = dfn::fuzz::allLinesOf(bytes);
    std::int64_t number = 0;
    for (const dfn::fuzz::ModelLine& line : lines) {
      if (ended_) {
        if (nulLines_ > 0 && line.heldNul) {
          ++nulLines_;
        }
        continue;
      }
      lineOf(line, number);
      ++number;
    }
    if (!ended_) {
      end(bytes);
    }
    if (nulLines_ > 0) {
      outcome_.findings[nulAt_].message = dfn::faults::nulByte(nulLines_);
    }
    return outcome_;
  }

 private:
  void warn(const char* code, std::int64_t line, std::string message) {
    if (!quiet_) {
      outcome_.findings.push_back({code, line, std::move(message)});
    }
  }
  void fault(const std::string& code, std::int64_t line, std::string message) {
    if (allFaults_) {
      outcome_.findings.push_back({code, line, std::move(message)});
    } else {
      outcome_.raised = std::move(message);
      ended_ = true;
    }
  }

  void lineOf(const dfn::fuzz::ModelLine& line, std::int64_t number) {
    if (number == 0) {
      if (startsWith(line.text, "\xFF\xFE") || startsWith(line.text, "\xFE\xFF")) {
        warn("utf-16", 0, dfn::faults::utf16());
        quiet_ = true;
      } else if (startsWith(line.text, "\xEF\xBB\xBF")) {
        warn("byte-order-mark", 0, dfn::faults::byteOrderMark());
        byteOrderMark_ = true;
      }
    }
    if (line.heldNul && !quiet_) {
      if (nulLines_ == 0) {
        nulAt_ = outcome_.findings.size();
        warn("nul-byte", number, "");
      }
      ++nulLines_;
    }
    if (line.tooLong) {
      fault("line-too-long", number, dfn::faults::lineTooLong(number, kPath));
      return;
    }
    const std::string cleaned = dfn::fuzz::cleaned(line.text);
    if (cleaned.empty()) {
      return;
    }
    if (cleaned[0] == '[') {
      headerLine(cleaned, number);
    } else if (cleaned[0] == '{') {
      if (!headerSeen_) {
        fault("start-before-header", number, dfn::faults::sectionStartBeforeHeader(number, kPath));
        return;
      }
      if (open_) {
        warn("section-dropped", number, dfn::faults::sectionDropped(header_, *open_));
      }
      open_ = number;
      braceText(cleaned, number);
    } else if (cleaned[0] == '}') {
      if (!open_) {
        fault("end-before-header", number, dfn::faults::sectionEndBeforeHeader(number, kPath));
        return;
      }
      braceText(cleaned, number);
      const std::string key = dfn::fuzz::upper(header_);
      if (const auto filed = store_.find(key); filed != store_.end()) {
        warn("section-replaced", filed->second,
             dfn::faults::sectionReplaced(key, kPath, *open_, false));
      }
      store_[key] = *open_;
      open_.reset();
      headerSeen_ = false;
    } else if (open_) {
      entryLine(line.text, cleaned, number);
    } else if (cleaned.find('=') != std::string::npos && !(byteOrderMark_ && number == 0)) {
      warn("line-outside-section", number, dfn::faults::lineOutsideSection());
    }
  }

  void headerLine(const std::string& cleaned, std::int64_t number) {
    if (headerSeen_) {
      fault("header-in-section", number, dfn::faults::headerInSection(header_, number, kPath));
      return;
    }
    const std::size_t close = cleaned.find(']');
    if (close == std::string::npos) {
      fault("invalid-header", number, dfn::faults::invalidHeader(number, kPath, cleaned));
      return;
    }
    header_ = dfn::fuzz::trimmed(cleaned.substr(1, close - 1));
    headerSeen_ = true;
    headerLine_ = number;
    if (holdsNonSpace(cleaned.substr(close + 1))) {
      warn("text-after-header", number, dfn::faults::textAfterHeader());
    }
    if (header_.empty()) {
      warn("empty-header", number, dfn::faults::emptyHeader());
    }
  }

  void braceText(const std::string& cleaned, std::int64_t number) {
    if (holdsNonSpace(cleaned.substr(1))) {
      warn("text-after-brace", number, dfn::faults::textAfterBrace(cleaned[0]));
    }
  }

  void entryLine(const std::string& read, const std::string& cleaned, std::int64_t number) {
    const ModelEntry entry = modelEntry(cleaned, number);
    const bool hasEquals = cleaned.find('=') != std::string::npos;
    const bool blanksOnly = isBlankOnly(cleaned);
    const bool kept = !itemRule_ || itemRuleKeeps(entry);
    if (!kept) {
      if (!blanksOnly) {
        warn("entry-dropped", number, dfn::faults::entryDropped(entry.key));
      }
      return;
    }
    const std::string upperKey = dfn::fuzz::upper(entry.key);
    if (!hasEquals && !blanksOnly &&
        dfn::valueKindOf(dfn::tagIdOf(upperKey)) != dfn::ValueKind::Flag) {
      warn("no-equals", number, dfn::faults::noEquals(cleaned));
    }
    if (blanksOnly) {
      warn("blank-key", number, dfn::faults::blankKey());
    }
    const std::size_t comment = read.find("//");
    if (comment != std::string::npos && comment > 0 && read[comment - 1] == ':' &&
        read.substr(0, comment).find('=') != std::string::npos) {
      warn("comment-in-value", number, dfn::faults::commentInValue(entry.value));
    }
    if (itemRule_ && dfn::tagIdOf(upperKey) == -1 && upperKey.size() >= 4) {
      const std::string name = nearestName(upperKey);
      if (!name.empty()) {
        warn("unknown-key", number, dfn::faults::unknownKey(entry.key, name));
      }
    }
  }

  // The end of the reading: a Ctrl-Z with text after it, a header that waits
  // for its "{", a section left open.
  void end(std::string_view bytes) {
    const std::size_t stop = bytes.find('\x1a');
    if (stop != std::string_view::npos &&
        bytes.find_first_not_of("\r\n", stop + 1) != std::string_view::npos) {
      const auto line = static_cast<std::int64_t>(
          std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
      warn("end-of-file-byte", line, dfn::faults::endOfFileByte());
    }
    if (headerSeen_ && !open_) {
      warn("header-not-opened", headerLine_, dfn::faults::headerNotOpened(header_));
    }
    if (open_) {
      fault("end-of-input-in-section", *open_, dfn::faults::endOfFileInSection(kPath));
    }
  }

  bool itemRule_;
  bool allFaults_;
  FindingsOutcome outcome_;
  bool ended_ = false;  // by a fault, when faults are not gathered
  bool quiet_ = false;  // UTF-16: no warning but that one
  bool byteOrderMark_ = false;
  std::int64_t nulLines_ = 0;
  std::size_t nulAt_ = 0;
  std::string header_;
  bool headerSeen_ = false;
  std::int64_t headerLine_ = 0;
  std::optional<std::int64_t> open_;  // the open section's "{" line
  std::map<std::string, std::int64_t> store_;
};

}  // namespace

namespace {

struct Verdict {
  std::string fault;
  dfn::CheckContext context;
};

// The context lives in the verdict, outside the try block, so whatever was filed before a throw
// can still be compared. Any exception other than CheckError is not caught here and ends the run.
template <typename Check>
void runCheck(Verdict& verdict, std::int32_t category, Check&& check) {
  verdict.context.categoryNumber = category;
  try {
    check(verdict.context);
  } catch (const dfn::CheckError& error) {  // as the driver catches it
    verdict.fault = error.what();
    expect(!verdict.fault.empty(), "a fault has a message");
  }
}

// Every byte of every field that a check leaves behind, in store order.
std::string digestOf(const Verdict& verdict) {
  std::string digest = verdict.fault;
  digest.push_back('\n');
  for (const auto& [key, section] : verdict.context.sectionStore) {
    // The NUL after each text field keeps "ab", "c" apart from "a", "bc".
    digest += key + '\0' + section->header() + '\0' + std::string(section->filePath()) + '\0' +
              std::to_string(section->lineNumber()) + '\n';
    for (std::size_t i = 0; i < section->entryCount(); ++i) {
      const dfn::KeyValue entry = section->entry(i);
      // The tag and converted fields have no counterpart in the model; they are only compared
      // between runs of the library.
      for (const std::string_view field : {entry.filePath, entry.rawLine, entry.key, entry.upperKey,
                                           entry.value, entry.tagText, entry.convertedText}) {
        digest.append(field);
        digest.push_back('\0');
      }
      digest += std::to_string(entry.lineNumber) + ' ' + std::to_string(entry.tagId) + ' ' +
                std::to_string(entry.convertedNumber) + '\n';
    }
  }
  return digest;
}

void compareWithModel(const Verdict& verdict, const ModelOutcome& model) {
  expect(verdict.fault == model.fault, "the fault message");
  const dfn::SectionStore& store = verdict.context.sectionStore;
  expect(store.size() == model.store.size(), "the count of filed sections");
  // Advances in step with the store, which must therefore iterate in the same key order as
  // std::map. The size check above keeps it from running past the end.
  auto expected = model.store.begin();
  for (const auto& [key, section] : store) {
    expect(key == expected->first, "a store key");
    expect(key == dfn::fuzz::upper(section->header()), "a key is the upper-cased header");
    expect(section->header() == expected->second.header, "a section header");
    expect(section->filePath() == kPath, "a section's file path");
    expect(section->lineNumber() == expected->second.lineNumber, "a section's line number");
    const std::vector<ModelEntry>& entries = expected->second.entries;
    expect(section->entryCount() == entries.size(), "a section's entry count");
    // Starting from the '{' line makes the first entry lie strictly below it.
    std::int64_t previousLine = section->lineNumber();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const dfn::KeyValue entry = section->entry(i);
      expect(entry.lineNumber > previousLine, "entry line numbers increase");
      previousLine = entry.lineNumber;
      expect(entry.lineNumber == entries[i].lineNumber, "an entry's line number");
      expect(entry.filePath == kPath, "an entry's file path");
      expect(entry.rawLine == entries[i].rawLine, "an entry's raw line");
      expect(entry.key == entries[i].key, "an entry's key");
      expect(entry.upperKey == dfn::fuzz::upper(entries[i].key), "an entry's upper-case key");
      expect(entry.value == entries[i].value, "an entry's value");
    }
    ++expected;
  }
}

// Hands out the text in pieces of 1 to 4099 bytes, sizes taken from `seed`.
class PiecewiseSource final : public dfn::ByteSource {
 public:
  // Setting the low bit keeps the state from being zero, which the shifts and xors in read would
  // never leave. The text is only viewed, so it must outlive the source.
  PiecewiseSource(std::string_view text, std::uint32_t seed) : rest_(text), state_(seed | 1U) {}

  // Returns 0 once the text is used up. The piece is at least 1, so a non-empty buffer never gets
  // 0 earlier.
  std::ptrdiff_t read(std::span<char> buffer) override {
    state_ ^= state_ << 13U;
    state_ ^= state_ >> 17U;
    state_ ^= state_ << 5U;
    const std::size_t piece = 1 + state_ % 4099;
    const std::size_t count = std::min({buffer.size(), rest_.size(), piece});
    std::copy_n(rest_.data(), count, buffer.data());
    rest_.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
  }

 private:
  std::string_view rest_;
  std::uint32_t state_;
};

std::string withCrLf(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') {
      result.push_back('\r');
    }
    result.push_back(c);
  }
  return result;
}

// The warnings of `options.warnings` only, as a check asked for them gives.
FindingsOutcome keptWarnings(FindingsOutcome outcome, dfn::WarningSet warnings) {
  std::erase_if(outcome.findings, [&](const Finding& finding) {
    const auto code = dfn::faultCodeNamed(finding.code);
    expect(code.has_value(), "a model code is a code");
    return dfn::severityOf(*code) == dfn::Severity::Warning && !warnings.has(*code);
  });
  return outcome;
}

template <typename Check>
FindingsOutcome findingsOf(std::int32_t category, Check&& check) {
  dfn::CheckContext context;
  context.categoryNumber = category;
  FindingsOutcome outcome;
  const dfn::FaultReport report = [&](const dfn::CheckError& finding) {
    expect(finding.path() == kPath, "a finding's path");
    outcome.findings.push_back({std::string(dfn::faultCodeName(finding.code())),
                                finding.line().value_or(-1), finding.what()});
  };
  try {
    check(context, report);
  } catch (const dfn::CheckError& fault) {
    outcome.raised = fault.what();
  }
  return outcome;
}

// The warnings asked for: all of them, or, chosen by the first byte, a part.
dfn::WarningSet warningsFor(std::uint8_t choice) {
  if ((choice & 0x80U) == 0) {
    return dfn::WarningSet::all();
  }
  dfn::WarningSet set;
  for (int i = 0; i < dfn::kWarningCodeCount; ++i) {
    if ((static_cast<unsigned>(i) + choice) % 3 != 0) {
      set.add(static_cast<dfn::FaultCode>(static_cast<int>(dfn::kFirstWarningCode) + i));
    }
  }
  return set;
}

void checkWarnings(std::string_view text, std::int32_t category, dfn::WarningSet warnings,
                   std::uint32_t seed) {
  for (const bool allFaults : {false, true}) {
    dfn::CheckOptions options;
    options.allFaults = allFaults;
    options.warnings = warnings;
    const FindingsOutcome whole =
        findingsOf(category, [&](dfn::CheckContext& context, const dfn::FaultReport& report) {
          dfn::checkText(context, text, kPath, options, report);
        });
    const FindingsOutcome model =
        keptWarnings(WarningModel(category, allFaults).run(text), warnings);
    expect(whole.raised == model.raised, "the fault raised beside the warnings");
    expect(whole.findings.size() == model.findings.size(), "the count of findings");
    for (std::size_t i = 0; i < whole.findings.size(); ++i) {
      expect(whole.findings[i].code == model.findings[i].code, "a finding's code");
      expect(whole.findings[i].line == model.findings[i].line, "a finding's line");
      expect(whole.findings[i].message == model.findings[i].message, "a finding's message");
    }

    const FindingsOutcome piecewise =
        findingsOf(category, [&](dfn::CheckContext& context, const dfn::FaultReport& report) {
          PiecewiseSource source(text, seed);
          std::vector<dfn::CheckError> findings;
          try {
            dfn::checkSource(context, source, kPath, options, findings);
          } catch (const dfn::CheckError&) {
            for (const dfn::CheckError& finding : findings) {
              report(finding);
            }
            throw;
          }
          for (const dfn::CheckError& finding : findings) {
            report(finding);
          }
        });
    expect(piecewise == whole, "reading in pieces gives the same findings");

    if (text.find('\r') == std::string_view::npos) {
      const std::string crLf = withCrLf(text);
      const FindingsOutcome crLfOutcome =
          findingsOf(category, [&](dfn::CheckContext& context, const dfn::FaultReport& report) {
            dfn::checkText(context, crLf, kPath, options, report);
          });
      expect(crLfOutcome == whole, "CR LF line ends give the same findings");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::int32_t category = kCategories[data[0] % kCategories.size()];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  Verdict whole;
  runCheck(whole, category,
           [&](dfn::CheckContext& context) { dfn::checkText(context, text, kPath); });
  compareWithModel(whole, modelCheck(text, category));
  const std::string digest = digestOf(whole);

  Verdict piecewise;
  runCheck(piecewise, category, [&](dfn::CheckContext& context) {
    PiecewiseSource source(text, static_cast<std::uint32_t>(size) * 2654435761U);
    dfn::checkSource(context, source, kPath);
  });
  expect(digestOf(piecewise) == digest, "reading in pieces gives the same result");

  if (text.find('\r') == std::string_view::npos) {
    const std::string crLf = withCrLf(text);
    Verdict crLfVerdict;
    runCheck(crLfVerdict, category,
             [&](dfn::CheckContext& context) { dfn::checkText(context, crLf, kPath); });
    expect(digestOf(crLfVerdict) == digest, "CR LF line ends give the same result");
  }

  checkWarnings(text, category, warningsFor(data[0]), static_cast<std::uint32_t>(size) * 40503U);
  return 0;
}

// The script checker on arbitrary bytes, under each of the three category
// rules (item, keyword, plain), chosen by the first input byte.
//
// The library's verdict and section store are compared with a slow model of
// the section structure written here, and with the same check fed through a
// source that hands out its bytes in small uneven pieces (so the line reader
// refills its buffer mid-line) and, for input without CRs, with every LF
// written as CR LF.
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
    // The seed depends on the input size alone, so replaying an input cuts it into the same
    // pieces.
    PiecewiseSource source(text, static_cast<std::uint32_t>(size) * 2654435761U);
    dfn::checkSource(context, source, kPath);
  });
  expect(digestOf(piecewise) == digest, "reading in pieces gives the same result");

  // With a CR already present the results could differ: "a\r\n" reads as "a", but adding another
  // CR gives "a\r\r\n", which loses only one and reads as "a\r".
  if (text.find('\r') == std::string_view::npos) {
    const std::string crLf = withCrLf(text);
    Verdict crLfVerdict;
    runCheck(crLfVerdict, category,
             [&](dfn::CheckContext& context) { dfn::checkText(context, crLf, kPath); });
    expect(digestOf(crLfVerdict) == digest, "CR LF line ends give the same result");
  }
  return 0;
}

// Micro-benchmarks of the per-line path, over one generated script file.
//
// Every benchmark reports the bytes of script text it went through per
// second, so the steps can be compared with each other and with the
// end-to-end throughput of dfncheck.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/json_lines.h"
#include "dfn/check.h"
#include "dfn/records.h"
#include "script/section_access.h"
#include "script_generator.h"
#include "tags/decode_entry.h"
#include "tags/entry_split.h"
#include "text/byte_source.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace {

// The generator adds whole sections until this size is reached, so the sample is at least 1 MiB
// and runs over by part of a section.
constexpr std::size_t kSampleBytes = std::size_t{1} << 20;

// The text is built on the first call and then lives until the program ends. The views kept by
// rawLines, entryLines and the prepared sections point into it, so it must not be changed or
// rebuilt. The fixed seed gives each run the same input.
const std::string& sampleText() {
  static const std::string text = dfn::bench::scriptText(42, kSampleBytes);
  return text;
}

// The sample's lines as read, each without its line end.
const std::vector<std::string_view>& rawLines() {
  static const std::vector<std::string_view> lines = [] {
    std::vector<std::string_view> result;
    std::string_view rest = sampleText();
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      result.push_back(rest.substr(0, end));
      // A last line without a line end needs its own case, since npos + 1 wraps to 0 and the loop
      // would not end. For "a\nb" the first pass removes 2 bytes and the second finds no LF and
      // removes the rest.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return result;
  }();
  return lines;
}

// The cleaned lines of the sample that lie inside a section and are entries.
const std::vector<std::string_view>& entryLines() {
  static const std::vector<std::string_view> lines = [] {
    std::vector<std::string_view> result;
    bool inSection = false;
    for (const std::string_view raw : rawLines()) {
      const std::string_view line = dfn::cleanLine(raw);
      // Blank lines must go first, because front() on an empty view is undefined.
      if (line.empty()) {
        continue;
      }
      // Braces switch the flag and are not kept themselves. From "[a]", "{", "K=1", "}" just "K=1"
      // is left.
      if (line.front() == '{') {
        inSection = true;
      } else if (line.front() == '}') {
        inSection = false;
      } else if (inSection && line.front() != '[') {
        result.push_back(line);
      }
    }
    return result;
  }();
  return lines;
}

// Holds one value per entry line in the same order. Empty values stay in, so they cost a call but
// add no bytes.
const std::vector<std::string_view>& entryValues() {
  static const std::vector<std::string_view> values = [] {
    std::vector<std::string_view> result;
    for (const std::string_view line : entryLines()) {
      result.push_back(dfn::splitAtDelimiter(line, '=').value);
    }
    return result;
  }();
  return values;
}

// Line ends are not part of the views, so they are not counted here, unlike in the benchmarks that
// use the size of the whole sample.
std::int64_t byteCount(const std::vector<std::string_view>& texts) {
  std::int64_t bytes = 0;
  for (const std::string_view text : texts) {
    bytes += static_cast<std::int64_t>(text.size());
  }
  return bytes;
}

// Runs `step` on every text of `texts` per iteration and reports their bytes.
template <typename Step>
void overTexts(benchmark::State& state, const std::vector<std::string_view>& texts, Step step) {
  // The caller's arguments are evaluated before this loop starts, so building the sample and its
  // line lists is not timed.
  for (auto _ : state) {
    for (const std::string_view text : texts) {
      step(text);
    }
  }
  // The library expects the total over the whole run: 3 iterations over 1000 bytes report 3000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * byteCount(texts));
}

void BM_CleanLine(benchmark::State& state) {
  overTexts(state, rawLines(),
            [](std::string_view line) { benchmark::DoNotOptimize(dfn::cleanLine(line)); });
}
BENCHMARK(BM_CleanLine);

// Uses the same raw lines as BM_CleanLine, so the two rates can be compared directly.
void BM_TrimWhitespace(benchmark::State& state) {
  overTexts(state, rawLines(),
            [](std::string_view line) { benchmark::DoNotOptimize(dfn::trimWhitespace(line)); });
}
BENCHMARK(BM_TrimWhitespace);

void BM_SplitAtDelimiter(benchmark::State& state) {
  overTexts(state, entryLines(), [](std::string_view line) {
    benchmark::DoNotOptimize(dfn::splitAtDelimiter(line, '='));
  });
}
BENCHMARK(BM_SplitAtDelimiter);

// The input is the value of each entry, so words and empty values are measured along with real
// number pairs.
void BM_SplitNumberPair(benchmark::State& state) {
  overTexts(state, entryValues(), [](std::string_view value) {
    benchmark::DoNotOptimize(dfn::splitNumberPair(value, ' '));
  });
}
BENCHMARK(BM_SplitNumberPair);

// Argument: the category number, 0 (item rule), 2 (keyword rule), 4 (plain).
void BM_DecodeEntry(benchmark::State& state) {
  dfn::CheckContext context;
  // The category selects the decoding rule. One context serves all lines, so setting it up is not
  // timed.
  context.categoryNumber = static_cast<std::int32_t>(state.range(0));
  overTexts(state, entryLines(), [&context](std::string_view line) {
    benchmark::DoNotOptimize(dfn::decodeEntry(context, line));
  });
}
BENCHMARK(BM_DecodeEntry)->Arg(0)->Arg(2)->Arg(4);

void BM_LineReader(benchmark::State& state) {
  for (auto _ : state) {
    // A reader is used up by one pass, so each iteration makes a new source and reader, and their
    // setup is part of the time.
    dfn::StringSource source(sampleText());
    dfn::LineReader reader(source);
    std::string_view line;
    while (reader.next(line) == dfn::LineReader::Status::Line) {
      benchmark::DoNotOptimize(line);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sampleText().size()));
}
BENCHMARK(BM_LineReader);

// The line, and the key and value inside the decoded entry, are views into the sample; nothing
// here owns text.
struct PreparedEntry {
  std::string_view line;
  std::int32_t lineNumber;
  dfn::internal::DecodedEntry decoded;
};

// The line number is that of the opening brace, not of the header line.
struct PreparedSection {
  std::string header;
  std::int32_t lineNumber;
  std::vector<PreparedEntry> entries;
};

// The sample's sections as the checker would file them under the item rule.
std::vector<PreparedSection> preparedSections() {
  dfn::CheckContext context;
  context.categoryNumber = 0;
  std::vector<PreparedSection> sections;
  std::string header;
  bool inSection = false;
  std::int32_t number = 0;
  for (const std::string_view raw : rawLines()) {
    const std::string_view line = dfn::cleanLine(raw);
    if (!line.empty()) {
      if (line.front() == '[') {
        // For "[ old_12 ]" the bracket is at 9, so 8 characters from position 1 are taken and
        // trimmed to "old_12".
        header = dfn::trimWhitespace(line.substr(1, line.find(']') - 1));
      } else if (line.front() == '{') {
        sections.push_back({header, number, {}});
        inSection = true;
      } else if (line.front() == '}') {
        inSection = false;
      } else if (inSection) {
        // Entries the item rule drops are left out. back() is valid here because inSection is set
        // just after a section is pushed.
        if (const auto decoded = dfn::decodeEntry(context, line)) {
          sections.back().entries.push_back({line, number, *decoded});
        }
      }
    }
    // Blank lines count too, so numbers are positions in the raw text, from 0.
    ++number;
  }
  return sections;
}

void BM_FileIntoStore(benchmark::State& state) {
  const std::vector<PreparedSection> sections = preparedSections();
  const auto path = std::make_shared<const std::string>("bench.dfn");
  // Counts the kept entry lines alone, without headers, braces or dropped entries, so this rate
  // has a smaller base than that of BM_CheckText.
  std::int64_t bytes = 0;
  for (const PreparedSection& section : sections) {
    for (const PreparedEntry& entry : section.entries) {
      bytes += static_cast<std::int64_t>(entry.line.size());
    }
  }
  for (auto _ : state) {
    // As the checker does it: one section filled again for each section and
    // an exact-size copy of it filed in the store's memory.
    dfn::SectionStore store;
    dfn::DataSection open(std::string(), path, 0);
    for (const PreparedSection& prepared : sections) {
      dfn::internal::SectionAccess::reopen(open, prepared.header, prepared.lineNumber);
      for (const PreparedEntry& entry : prepared.entries) {
        dfn::internal::SectionAccess::appendEntry(open, entry.line, entry.lineNumber,
                                                  entry.decoded);
      }
      // The store is keyed by the upper-cased header. Filing a copy leaves the open section free
      // for the next round.
      dfn::internal::SectionAccess::insertCopy(store, dfn::upperCased(prepared.header), open);
    }
    benchmark::DoNotOptimize(store);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_FileIntoStore);

// Argument: the category number, as for BM_DecodeEntry.
void BM_CheckText(benchmark::State& state) {
  dfn::CheckContext context;
  const std::string path = "bench.dfn";
  for (auto _ : state) {
    // Emptied within the timed loop, so each check starts with an empty store and the cost of
    // clearing is included.
    context.sectionStore.clear();
    context.categoryNumber = static_cast<std::int32_t>(state.range(0));
    dfn::checkText(context, sampleText(), path);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sampleText().size()));
}
BENCHMARK(BM_CheckText)->Arg(0)->Arg(2)->Arg(4);

// The JSON Lines of one checked sample; bytes are those of the script text.
void BM_SectionLines(benchmark::State& state) {
  dfn::CheckContext context;
  context.categoryNumber = 0;
  // The check runs once, before timing starts; the loop measures the formatting of the stored
  // sections alone.
  dfn::checkText(context, sampleText(), "bench.dfn");
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const auto& [key, section] : context.sectionStore) {
      dfn::appendSectionLine(out, context.categoryNumber, key, *section);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Reports script bytes, not bytes of JSON, so the rate can be set beside that of BM_CheckText.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sampleText().size()));
}
BENCHMARK(BM_SectionLines);

}  // namespace

// dfn_lsp_session_bench: dfnls driven as an editor drives it, on generated
// documents of 100 KB to 10 MB with a few faults.
//
//   dfn_lsp_session_bench [--quick] [--rounds N] [--sizes 100K,1M,2.5M,10M] [--dfnls PATH]
//
// --quick is one round on the 100 KB and 1 MB documents; --dfnls measures
// another build of the server. The built dfnls runs as a child process on
// pipes. Each size gets a server
// of its own and, each round, opens its document (a file on disk, so the
// server reads the bytes as it does for a saved file), asks for what an
// editor asks for, and closes it:
//   open           didOpen to the first publishDiagnostics of that version
//   outline        documentSymbol alone, and the size of its answer
//   folding        foldingRange alone (rangeLimit 5000), and its size
//   hover after    a hover sent right behind a documentSymbol, to its answer
//   hover behind   a hover sent while a documentSymbol runs (half its time
//                  alone in), to its answer
//   cancel         $/cancelRequest of a running documentSymbol (sent half its
//                  time alone in) to that request's answer, and whether that
//                  answer was the error of a cancelled request
//   key behind     a key (an incremental didChange) typed while a
//                  documentSymbol runs (half its time alone in), to the
//                  diagnostics of its version
//   typing         a burst of keys 50 ms apart, each an incremental didChange
//                  then a documentSymbol and a foldingRange, the ones still
//                  unanswered cancelled before the next key: the last key to
//                  the diagnostics of its version
// then the server's peak memory (VmHWM) above its resident memory before the
// first open. A last server opens 20 documents of 1 MB, closes them, and
// shows its resident memory above what it was before. Prints medians (and
// the 95th percentile of outline and folding). A benchmark: it asserts
// nothing of the times; it stops when the server does not answer at all.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lsp_editor.h"
#include "script_generator.h"
#include "server_process.h"

namespace {

using dfn::bench::Clock;
using dfn::bench::documentParams;
using dfn::bench::Editor;
using dfn::bench::hoverParams;
using dfn::bench::millisecondsBetween;
using dfn::bench::Received;
using std::chrono::milliseconds;
constexpr std::string_view kTypedLine = "// typed here: ";
constexpr int kKeysInABurst = 6;
constexpr milliseconds kBetweenKeys{50};
constexpr std::int64_t kCancelled = -32800;

void sleepMilliseconds(double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// A generated script file of about `bytes` with five faults (a header inside
// a section) spread over it, and a comment line in its middle that the
// typing goes into.
struct BenchDocument {
  std::string text;
  std::int64_t typedLine = 0;  // the comment's line
  std::int64_t hoverLine = 0;  // a line with a key, near the start
};

BenchDocument makeDocument(std::size_t bytes, std::uint64_t seed) {
  BenchDocument document{dfn::bench::scriptText(seed, bytes)};
  std::string& text = document.text;
  constexpr int kFaults = 5;
  for (int fault = 1; fault <= kFaults; ++fault) {
    const std::size_t at = text.find("\n{\n", text.size() * fault / (kFaults + 1));
    if (at != std::string::npos) {
      text.insert(at + 3, "[Fault]\n");
    }
  }
  std::size_t middle = text.find("}\n", text.size() / 2);
  middle = middle == std::string::npos ? text.size() : middle + 2;
  text.insert(middle, std::string(kTypedLine) + "\n");
  document.typedLine =
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(middle), '\n');
  const std::size_t entry = text.find('=', text.find('{'));
  document.hoverLine = std::count(
      text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(entry, text.size())), '\n');
  return document;
}

struct Samples {
  std::vector<double> open;
  std::size_t diagnostics = 0;  // published at the open
  std::vector<double> outline;
  std::size_t outlineBytes = 0;
  std::vector<double> folding;
  std::size_t foldingBytes = 0;
  std::vector<double> hoverAfter;
  std::vector<double> hoverBehind;
  std::vector<double> cancel;
  int cancelledAnswers = 0;
  int answeredBeforeTheCancel = 0;
  std::vector<double> keyBehindOutline;
  std::vector<double> typing;
  int typingCancelled = 0;  // of the bursts' requests
  std::uint64_t peakAboveKiB = 0;
};

// One request alone: its time to its answer, and the answer's size.
std::pair<double, std::size_t> timeAlone(Editor& editor, const std::string& method,
                                         const std::string& params) {
  const std::size_t from = editor.server().mark();
  const std::int64_t id = editor.request(method, params);
  const Received answer = editor.answer(id, from);
  return {millisecondsBetween(editor.sentAt(id), answer.at), answer.bytes};
}

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The nearest-rank 95th percentile.
double percentile95(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>((95 * values.size() + 99) / 100);
  return values[std::max<std::size_t>(rank, 1) - 1];
}

// A hover sent `delay` ms after a documentSymbol: the hover's time.
double hoverBehindOutline(Editor& editor, const std::string& uri, std::int64_t line, double delay) {
  const std::size_t from = editor.server().mark();
  const std::int64_t outline = editor.request("textDocument/documentSymbol", documentParams(uri));
  if (delay > 0) {
    sleepMilliseconds(delay);
  }
  const std::int64_t hover = editor.request("textDocument/hover", hoverParams(uri, line));
  const double ms = millisecondsBetween(editor.sentAt(hover), editor.answer(hover, from).at);
  editor.answer(outline, from);
  return ms;
}

// What became of a documentSymbol cancelled while it ran.
struct CancelOutcome {
  double ms = 0;           // from the cancel to the request's answer
  bool cancelled = false;  // answered with the error of a cancelled request
  bool early = false;      // answered before the cancel was sent
};

CancelOutcome cancelOutline(Editor& editor, const std::string& uri, double delay) {
  const std::size_t from = editor.server().mark();
  const std::int64_t outline = editor.request("textDocument/documentSymbol", documentParams(uri));
  sleepMilliseconds(delay);
  const Clock::time_point cancelled =
      editor.notify("$/cancelRequest", R"({"id":)" + std::to_string(outline) + "}");
  const Received answer = editor.answer(outline, from);
  const double ms = millisecondsBetween(cancelled, answer.at);
  return {std::max(ms, 0.0), answer.errorCode == kCancelled, ms < 0};
}

// A key typed `delay` ms after a documentSymbol was sent: the time to the
// diagnostics of its version.
double keyBehindOutline(Editor& editor, const std::string& uri, const BenchDocument& document,
                        std::int64_t& version, std::int64_t& typed, double delay) {
  const std::size_t from = editor.server().mark();
  const std::int64_t outline = editor.request("textDocument/documentSymbol", documentParams(uri));
  sleepMilliseconds(delay);
  ++version;
  const Clock::time_point key = editor.insert(
      uri, version, document.typedLine, static_cast<std::int64_t>(kTypedLine.size()) + typed, "x");
  ++typed;
  const double ms = millisecondsBetween(key, editor.waitDiagnostics(from, uri, version).at);
  editor.answer(outline, from);
  return ms;
}

// A burst of keys typed into the comment line: the time from the last key
// to the diagnostics of its version. Leaves every request answered, and adds
// those answered as cancelled to `cancelled`.
double typeBurst(Editor& editor, const std::string& uri, const BenchDocument& document,
                 std::int64_t& version, std::int64_t& typed, int& cancelled) {
  const std::size_t from = editor.server().mark();
  std::vector<std::int64_t> unanswered;
  std::vector<std::int64_t> all;
  Clock::time_point lastKey;
  for (int key = 0; key < kKeysInABurst; ++key) {
    for (const std::int64_t id : unanswered) {
      if (!editor.server().answered(from, id)) {
        editor.cancel(id);
      }
    }
    unanswered.clear();
    ++version;
    lastKey = editor.insert(uri, version, document.typedLine,
                            static_cast<std::int64_t>(kTypedLine.size()) + typed, "x");
    ++typed;
    for (const char* method : {"textDocument/documentSymbol", "textDocument/foldingRange"}) {
      unanswered.push_back(editor.request(method, documentParams(uri)));
      all.push_back(unanswered.back());
    }
    if (key + 1 < kKeysInABurst) {
      std::this_thread::sleep_for(kBetweenKeys);
    }
  }
  const double ms = millisecondsBetween(lastKey, editor.waitDiagnostics(from, uri, version).at);
  for (const std::int64_t id : all) {
    cancelled += editor.answer(id, from).errorCode == kCancelled ? 1 : 0;
  }
  return ms;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string uriOf(const std::filesystem::path& path) { return "file://" + path.string(); }

Samples measureSize(const std::string& dfnls, const std::filesystem::path& work, std::size_t bytes,
                    int rounds) {
  const BenchDocument document = makeDocument(bytes, 7);
  const std::filesystem::path path = work / ("document-" + std::to_string(bytes) + ".dfn");
  writeFile(path, document.text);
  const std::string uri = uriOf(path);
  Editor editor(dfnls, work / ("dfnls-" + std::to_string(bytes) + ".log"));
  const std::uint64_t before = editor.server().memory().residentKiB;
  Samples samples;
  for (int round = 0; round < rounds; ++round) {
    std::int64_t version = std::int64_t{round + 1} * 1000;
    std::int64_t typed = 0;
    const auto [openMs, diagnostics] = editor.open(uri, document.text, version);
    samples.open.push_back(openMs);
    samples.diagnostics = diagnostics;
    for (int i = 0; i < 3; ++i) {
      editor.settle(uri);
      const auto [ms, size] = timeAlone(editor, "textDocument/documentSymbol", documentParams(uri));
      samples.outline.push_back(ms);
      samples.outlineBytes = size;
    }
    for (int i = 0; i < 3; ++i) {
      editor.settle(uri);
      const auto [ms, size] = timeAlone(editor, "textDocument/foldingRange", documentParams(uri));
      samples.folding.push_back(ms);
      samples.foldingBytes = size;
    }
    const double outlineAlone = median(samples.outline);
    editor.settle(uri);
    samples.hoverAfter.push_back(hoverBehindOutline(editor, uri, document.hoverLine, 0));
    editor.settle(uri);
    samples.hoverBehind.push_back(
        hoverBehindOutline(editor, uri, document.hoverLine, outlineAlone / 2));
    editor.settle(uri);
    const CancelOutcome cancel = cancelOutline(editor, uri, outlineAlone / 2);
    samples.cancel.push_back(cancel.ms);
    samples.cancelledAnswers += cancel.cancelled ? 1 : 0;
    samples.answeredBeforeTheCancel += cancel.early ? 1 : 0;
    editor.settle(uri);
    samples.keyBehindOutline.push_back(
        keyBehindOutline(editor, uri, document, version, typed, outlineAlone / 2));
    editor.settle(uri);
    samples.typing.push_back(
        typeBurst(editor, uri, document, version, typed, samples.typingCancelled));
    editor.close(uri);
  }
  const std::uint64_t peak = editor.server().memory().peakKiB;
  samples.peakAboveKiB = peak > before ? peak - before : 0;
  editor.server().finish();
  return samples;
}

struct ManyDocuments {
  std::uint64_t startKiB = 0;
  std::uint64_t afterKiB = 0;
  std::uint64_t peakKiB = 0;
};

// Opens `count` documents of 1 MB one after the other, closes them all, and
// reads the server's memory once it has published their closing.
ManyDocuments openAndCloseMany(const std::string& dfnls, const std::filesystem::path& work,
                               int count) {
  Editor editor(dfnls, work / "dfnls-many.log");
  ManyDocuments memory;
  memory.startKiB = editor.server().memory().residentKiB;
  std::vector<std::string> uris;
  for (int i = 0; i < count; ++i) {
    const std::filesystem::path path = work / ("many-" + std::to_string(i) + ".dfn");
    const BenchDocument document = makeDocument(1'000'000, 100 + static_cast<std::uint64_t>(i));
    writeFile(path, document.text);
    uris.push_back(uriOf(path));
    editor.open(uris.back(), document.text, 1);
  }
  for (const std::string& uri : uris) {
    editor.close(uri);
  }
  std::this_thread::sleep_for(milliseconds(500));
  const dfn::bench::ProcessMemory now = editor.server().memory();
  memory.afterKiB = now.residentKiB;
  memory.peakKiB = now.peakKiB;
  editor.server().finish();
  return memory;
}

// `value` with `decimals` digits after the point.
std::string fixed(double value, int decimals) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(decimals) << value;
  return out.str();
}

std::string formatMs(double ms) {
  if (ms >= 1000) {
    return fixed(ms / 1000, 2) + " s";
  }
  return fixed(ms, ms >= 10 ? 0 : 1) + " ms";
}

std::string formatMb(double bytes) {
  if (bytes < 1e6) {
    return fixed(bytes / 1e3, 0) + " KB";
  }
  return fixed(bytes / 1e6, bytes >= 10e6 ? 0 : 1) + " MB";
}

std::string sizeName(std::size_t bytes) {
  if (bytes >= 1'000'000) {
    return fixed(static_cast<double>(bytes) / 1e6, bytes % 1'000'000 == 0 ? 0 : 1) + " MB";
  }
  return std::to_string(bytes / 1000) + " KB";
}

void printRow(const std::string& name, const std::vector<std::string>& cells) {
  std::cout << "| " << name << " |";
  for (const std::string& cell : cells) {
    std::cout << " " << cell << " |";
  }
  std::cout << "\n";
}

void printTable(const std::vector<std::size_t>& sizes, const std::vector<Samples>& results,
                int rounds) {
  std::vector<std::string> header;
  std::vector<std::string> rule;
  for (const std::size_t size : sizes) {
    header.push_back(sizeName(size));
    rule.emplace_back("---");
  }
  std::cout << "\nmedians of " << rounds
            << " rounds (outline and folding: 3 a round; median / p95)\n\n";
  printRow("", header);
  printRow("---", rule);
  const auto row = [&](const std::string& name, const auto& cell) {
    std::vector<std::string> cells;
    cells.reserve(results.size());
    for (const Samples& samples : results) {
      cells.push_back(cell(samples));
    }
    printRow(name, cells);
  };
  row("diagnostics of the document",
      [](const Samples& s) { return std::to_string(s.diagnostics); });
  row("open to first diagnostics", [](const Samples& s) { return formatMs(median(s.open)); });
  row("documentSymbol alone (median / p95)", [](const Samples& s) {
    return formatMs(median(s.outline)) + " / " + formatMs(percentile95(s.outline));
  });
  row("its answer", [](const Samples& s) { return formatMb(static_cast<double>(s.outlineBytes)); });
  row("hover sent right after it", [](const Samples& s) { return formatMs(median(s.hoverAfter)); });
  row("foldingRange alone (median / p95)", [](const Samples& s) {
    return formatMs(median(s.folding)) + " / " + formatMs(percentile95(s.folding));
  });
  row("its answer", [](const Samples& s) { return formatMb(static_cast<double>(s.foldingBytes)); });
  row("a key pressed while documentSymbol runs, to its diagnostics",
      [](const Samples& s) { return formatMs(median(s.keyBehindOutline)); });
  row("typing: last key to its diagnostics", [](const Samples& s) {
    return formatMs(median(s.typing)) + " (" + std::to_string(s.typingCancelled) + "/" +
           std::to_string(s.typing.size() * 2 * kKeysInABurst) + " requests cancelled)";
  });
  row("hover behind a running documentSymbol",
      [](const Samples& s) { return formatMs(median(s.hoverBehind)); });
  row("$/cancelRequest of a running documentSymbol to its answer", [](const Samples& s) {
    std::string cell = formatMs(median(s.cancel)) + " (" + std::to_string(s.cancelledAnswers) +
                       "/" + std::to_string(s.cancel.size()) + " cancelled";
    if (s.answeredBeforeTheCancel > 0) {
      cell += ", " + std::to_string(s.answeredBeforeTheCancel) + " answered before it";
    }
    return cell + ")";
  });
  std::size_t column = 0;
  row("peak memory above the server's before the open", [&](const Samples& s) {
    const double bytes = static_cast<double>(s.peakAboveKiB) * 1024;
    return formatMb(bytes) + " (" + fixed(bytes / static_cast<double>(sizes[column++]), 0) + "x)";
  });
}

std::optional<std::size_t> parseSize(std::string_view text) {
  double scale = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'M')) {
    scale = text.back() == 'K' ? 1e3 : 1e6;
    text.remove_suffix(1);
  }
  char* end = nullptr;
  const std::string number(text);
  const double value = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size() || value <= 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(value * scale);
}

struct Options {
  std::string dfnls = DFN_DFNLS_PATH;
  int rounds = 5;
  std::vector<std::size_t> sizes{100'000, 1'000'000, 2'500'000, 10'000'000};
  int manyDocuments = 20;
};

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--quick") {
      options.rounds = 1;
      options.sizes = {100'000, 1'000'000};
    } else if (argument == "--rounds" && hasValue) {
      const std::string_view count = argv[++i];
      const auto parsed =
          std::from_chars(count.data(), count.data() + count.size(), options.rounds);
      if (parsed.ec != std::errc{} || parsed.ptr != count.data() + count.size() ||
          options.rounds < 1) {
        return std::nullopt;
      }
    } else if (argument == "--dfnls" && hasValue) {
      options.dfnls = argv[++i];
    } else if (argument == "--sizes" && hasValue) {
      options.sizes.clear();
      std::string_view list = argv[++i];
      while (!list.empty()) {
        const std::size_t comma = std::min(list.find(','), list.size());
        const std::optional<std::size_t> size = parseSize(list.substr(0, comma));
        if (!size) {
          return std::nullopt;
        }
        options.sizes.push_back(*size);
        list.remove_prefix(std::min(comma + 1, list.size()));
      }
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) {
    std::cerr << "usage: dfn_lsp_session_bench [--quick] [--rounds N] "
                 "[--sizes 100K,1M,2.5M,10M] [--dfnls PATH]\n";
    return 2;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "dfn-lsp-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "dfn_lsp_session_bench: cannot make a temporary folder\n";
    return 1;
  }
  const std::filesystem::path work = pattern;
  try {
    std::cout << "dfnls: " << options->dfnls << "\n";
    std::vector<Samples> results;
    for (const std::size_t size : options->sizes) {
      std::cerr << sizeName(size) << " ...\n";
      results.push_back(measureSize(options->dfnls, work, size, options->rounds));
    }
    printTable(options->sizes, results, options->rounds);
    std::cerr << options->manyDocuments << " documents of 1 MB ...\n";
    const ManyDocuments many = openAndCloseMany(options->dfnls, work, options->manyDocuments);
    const std::uint64_t above = many.afterKiB - std::min(many.afterKiB, many.startKiB);
    std::cout << "\n"
              << options->manyDocuments << " documents of 1 MB opened and closed: resident "
              << formatMb(static_cast<double>(above) * 1024) << " above the start ("
              << formatMb(static_cast<double>(many.startKiB) * 1024) << " at the start, peak "
              << formatMb(static_cast<double>(many.peakKiB) * 1024) << ")\n";
  } catch (const std::exception& error) {
    std::cerr << "dfn_lsp_session_bench: " << error.what() << " (the server's log is in "
              << work.string() << ")\n";
    return 1;
  }
  std::filesystem::remove_all(work);
  return 0;
}

/*
 * Checks a whole data directory in the background and reports the findings file by file. request()
 * wakes the worker, whose loop calls runOnce: several threads check the categories side by side,
 * then the worker alone merges their results by file, stores the kept copies for keptCopy and
 * publishes. lock_ guards kept_ and the hand-over of requests, while published_ is used by the
 * worker only.
 */
#include "lsp/workspace_check.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "dfn/categories.h"
#include "dfn/check.h"
#include "dfn/query.h"
#include "dfn/unicode_text.h"
#include "lsp/data_directory.h"
#include "lsp/diagnostics.h"
#include "lsp/outline.h"

namespace dfn::lsp {
namespace {

// Raised from the library's callbacks to end a run that is stopped.
struct Stopped {};

// One section filed under a key. The order in which these are recorded matters: runOnce takes the
// last one of a key as the copy that is kept.
struct Filing {
  std::string key;
  std::string path;
  std::int64_t headerLine;
};

// Filled by the one thread that drew the category and read after the threads are joined, so it
// needs no lock.
struct CategoryFindings {
  std::vector<CheckError> faults;
  std::vector<Filing> filings;
  std::vector<std::pair<std::string, std::int64_t>> blankKeys;
};

struct Hint {
  std::int64_t line;
  std::string code;
  std::string message;
};

struct FileFindings {
  std::vector<CheckError> faults;
  std::vector<Hint> hints;
};

// A file that cannot be opened gives an empty text.
std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return std::move(bytes).str();
}

nlohmann::json diagnosticsOfFile(const std::string& path, const FileFindings& findings,
                                 PositionEncoding encoding) {
  const std::string text = fileBytes(path);
  nlohmann::json diagnostics = diagnosticsOf(findings.faults, text, encoding);
  const LineIndex index(text);
  for (const Hint& hint : findings.hints) {
    diagnostics.push_back(
        hintDiagnostic(text, index, hint.line, hint.code, hint.message, encoding));
  }
  return diagnostics;
}

}  // namespace

WorkspaceCheck::WorkspaceCheck(std::string dataDirectory, unsigned jobs, PositionEncoding encoding,
                               Callbacks callbacks)
    : dataDirectory_(std::move(dataDirectory)),
      jobs_(std::max(jobs, 1U)),
      encoding_(encoding),
      callbacks_(std::move(callbacks)),
      worker_([this] { loop(); }) {}

// A run under way is cut short: its callbacks see stopping_ at the next section or fault and raise
// Stopped. The flag is set under the lock so that the worker cannot miss the wake between testing
// it and going to sleep.
WorkspaceCheck::~WorkspaceCheck() {
  {
    const std::scoped_lock guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

// Requests made while a run is under way merge into one further run, since only a flag is kept.
void WorkspaceCheck::request() {
  {
    const std::scoped_lock guard(lock_);
    requested_ = true;
  }
  wake_.notify_all();
}

// Returns a copy, since runOnce replaces kept_ as a whole. Until the first run has merged its
// results, nothing is found.
std::optional<KeptCopy> WorkspaceCheck::keptCopy(int category, const std::string& key) const {
  const std::scoped_lock guard(lock_);
  const auto found = kept_.find({category, key});
  if (found == kept_.end()) {
    return std::nullopt;
  }
  return found->second;
}

void WorkspaceCheck::loop() {
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return requested_ || stopping_; });
    if (stopping_) {
      return;
    }
    // Cleared before the run, so that a request made during it starts another. The lock is then
    // released, or request() and keptCopy() would block for the length of a run.
    requested_ = false;
    guard.unlock();
    try {
      runOnce();
    } catch (const Stopped&) {
      return;
    } catch (const std::exception& error) {
      callbacks_.log(std::string("the data directory check failed: ") + unicodeText(error.what()));
    }
    guard.lock();
  }
}

void WorkspaceCheck::runOnce() {
  std::array<CategoryFindings, kCategoryCount> found;
  std::atomic<int> next = 0;
  std::atomic<int> done = 0;
  std::atomic<bool> stopped = false;
  std::mutex progressLock;
  callbacks_.progress("begin", "", 0);
  const auto work = [&] {
    try {
      for (;;) {
        // Hands each number out once, so no two threads share a category.
        const int number = next++;
        if (number >= kCategoryCount) {
          return;
        }
        const Category& category = categories()[static_cast<std::size_t>(number)];
        if (isFolder(joinedPath(dataDirectory_, category.folder))) {
          {
            // `done` is read under the lock too, so the reported percentages never go back.
            const std::scoped_lock guard(progressLock);
            callbacks_.progress("report", category.progressLabel, done * 100 / kCategoryCount);
          }
          CategoryFindings& findings = found[static_cast<std::size_t>(number)];
          CheckContext context;
          context.filed = [&](const FiledSection& filed) {
            if (stopping_) {
              throw Stopped{};
            }
            // Copied into strings, because the findings outlive `context`.
            findings.filings.push_back(
                {std::string(filed.key), std::string(filed.section.filePath()), filed.headerLine});
            for (const KeyValue& entry : entriesOf(filed.section)) {
              if (isBlankKey(entry.key)) {
                findings.blankKeys.emplace_back(std::string(entry.filePath), entry.lineNumber);
              }
            }
          };
          checkCategoryAll(context, dataDirectory_, number, [&](const CheckError& fault) {
            if (stopping_) {
              throw Stopped{};
            }
            findings.faults.push_back(fault);
          });
        }
        // Counts categories without a folder too, so that `done` can reach kCategoryCount.
        ++done;
      }
    } catch (const Stopped&) {
      stopped = true;
    }
  };
  std::vector<std::thread> helpers;
  const unsigned threads = std::min<unsigned>(jobs_, kCategoryCount);
  // Starts at 1 because this thread works as well: 3 threads mean 2 helpers, 1 thread means none.
  for (unsigned i = 1; i < threads; ++i) {
    helpers.emplace_back(work);
  }
  work();
  for (std::thread& helper : helpers) {
    helper.join();
  }
  // The flag carries the stop out of the helpers, where an escaping exception would end the
  // process. Nothing of a stopped run is merged or published.
  if (stopped) {
    throw Stopped{};
  }

  std::map<std::string, FileFindings> files;
  std::map<std::pair<int, std::string>, KeptCopy> kept;
  std::size_t faultCount = 0;
  for (int number = 0; number < kCategoryCount; ++number) {
    CategoryFindings& findings = found[static_cast<std::size_t>(number)];
    for (CheckError& fault : findings.faults) {
      ++faultCount;
      if (fault.path()) {
        files[*fault.path()].faults.push_back(std::move(fault));
      } else {
        // Without a path there is no file to show the fault in, so it is logged; it still counts
        // in the total.
        callbacks_.log(unicodeText(fault.what()));
      }
    }
    // Walking back, the filing seen last of a key is the next one of it.
    std::map<std::string, const Filing*> later;
    for (std::size_t i = findings.filings.size(); i-- > 0;) {
      const Filing& filing = findings.filings[i];
      const auto replacing = later.find(filing.key);
      if (replacing == later.end()) {
        kept[{number, filing.key}] = KeptCopy{filing.path, filing.headerLine};
      } else {
        files[filing.path].hints.push_back(
            {filing.headerLine, "replaced-section",
             "Filed again under '" + unicodeText(filing.key) + "' at line " +
                 std::to_string(replacing->second->headerLine) +
                 " in file: " + unicodeText(replacing->second->path) + ", which replaces it"});
      }
      later[filing.key] = &filing;
    }
    for (const auto& [path, line] : findings.blankKeys) {
      files[path].hints.push_back({line, "blank-key", kBlankKeyHint});
    }
  }
  for (auto& [path, findings] : files) {
    // The backward walk added its hints last first, and the blank keys came after them.
    std::sort(findings.hints.begin(), findings.hints.end(),
              [](const Hint& a, const Hint& b) { return a.line < b.line; });
  }
  {
    // Only the exchange is locked; the map was built aside, so keptCopy sees the old results or
    // the new, never a mix.
    const std::scoped_lock guard(lock_);
    kept_ = std::move(kept);
  }
  std::set<std::string> published;
  for (const auto& [path, findings] : files) {
    callbacks_.publish(path, diagnosticsOfFile(path, findings, encoding_));
    published.insert(path);
    published_.erase(path);
  }
  // What is left had findings in an earlier run and has none now: with {a, b} before and {b, c}
  // now, a remains and gets an empty list, which clears it.
  for (const std::string& path : published_) {
    callbacks_.publish(path, nlohmann::json::array());
  }
  published_ = std::move(published);
  callbacks_.progress("end",
                      std::to_string(faultCount) + " faults in " + std::to_string(files.size()) +
                          " files with findings",
                      100);
}

}  // namespace dfn::lsp

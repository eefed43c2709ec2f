#include "lsp/workspace_check.h"

#include <algorithm>
#include <vector>

#include "dfn/categories.h"
#include "dfn/check.h"
#include "dfn/query.h"
#include "dfn/unicode_text.h"
#include "lsp/data_directory.h"
#include "lsp/diagnostics.h"
#include "lsp/file_system.h"
#include "lsp/outline.h"

namespace dfn::lsp {
namespace {

// The script files of a category.
constexpr std::string_view kScriptExtension = ".dfn";

// Raised from the library's callbacks to end a run that is stopped.
struct Stopped {};

struct Filing {
  std::string key;
  std::string path;
  std::int64_t headerLine;
};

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

nlohmann::json diagnosticsOfFile(const std::string& path, const FileFindings& findings,
                                 PositionEncoding encoding) {
  const std::string text = fileBytes(path).value_or("");
  nlohmann::json diagnostics = diagnosticsOf(findings.faults, text, encoding);
  const LineIndex index(text);
  for (const Hint& hint : findings.hints) {
    diagnostics.push_back(
        hintDiagnostic(text, index, hint.line, hint.code, hint.message, encoding));
  }
  return diagnostics;
}

// The findings of category `number` below `dataDirectory`, checked on
// `threads` threads; raises Stopped once `stopping` is set.
CategoryFindings checkOneCategory(const std::string& dataDirectory, int number, unsigned threads,
                                  const std::atomic<bool>& stopping) {
  CategoryFindings findings;
  CheckContext context;
  context.filed = [&](const FiledSection& filed) {
    if (stopping) {
      throw Stopped{};
    }
    findings.filings.push_back(
        {std::string(filed.key), std::string(filed.section.filePath()), filed.headerLine});
    for (const KeyValue& entry : entriesOf(filed.section)) {
      if (isBlankKey(entry.key)) {
        findings.blankKeys.emplace_back(std::string(entry.filePath), entry.lineNumber);
      }
    }
  };
  checkCategoryAll(
      context, dataDirectory, number, kScriptExtension,
      [&](const CheckError& fault) {
        if (stopping) {
          throw Stopped{};
        }
        findings.faults.push_back(fault);
      },
      threads);
  return findings;
}

// Files the findings of category `number` by file: its faults, a hint on
// each section filed again later (naming the next filing of its key), and
// the blank keys; the copy the store keeps of each key goes to `kept`.
// Faults without a file are logged. Returns the count of faults.
std::size_t fileFindings(int number, CategoryFindings& findings,
                         std::map<std::string, FileFindings>& files,
                         std::map<std::pair<int, std::string>, KeptCopy>& kept,
                         const std::function<void(std::string_view line)>& log) {
  for (CheckError& fault : findings.faults) {
    if (fault.path()) {
      files[*fault.path()].faults.push_back(std::move(fault));
    } else {
      log(unicodeText(fault.what()));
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
  return findings.faults.size();
}

}  // namespace

WorkspaceCheck::WorkspaceCheck(std::string dataDirectory, unsigned jobs, PositionEncoding encoding,
                               Callbacks callbacks)
    : dataDirectory_(std::move(dataDirectory)),
      jobs_(std::max(jobs, 1U)),
      encoding_(encoding),
      callbacks_(std::move(callbacks)),
      worker_([this] { loop(); }) {}

WorkspaceCheck::~WorkspaceCheck() {
  {
    const std::scoped_lock guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void WorkspaceCheck::request() {
  {
    const std::scoped_lock guard(lock_);
    requested_ = true;
  }
  wake_.notify_all();
}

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
  std::map<std::string, FileFindings> files;
  std::map<std::pair<int, std::string>, KeptCopy> kept;
  std::size_t faultCount = 0;
  callbacks_.progress("begin", "", 0);
  for (const Category& category : categories()) {
    if (!isFolder(joinedPath(dataDirectory_, category.folder))) {
      continue;
    }
    callbacks_.progress("report", category.progressLabel, category.number * 100 / kCategoryCount);
    CategoryFindings findings = checkOneCategory(dataDirectory_, category.number, jobs_, stopping_);
    faultCount += fileFindings(category.number, findings, files, kept, callbacks_.log);
  }
  for (auto& [path, findings] : files) {
    std::sort(findings.hints.begin(), findings.hints.end(),
              [](const Hint& a, const Hint& b) { return a.line < b.line; });
  }
  {
    const std::scoped_lock guard(lock_);
    kept_ = std::move(kept);
  }
  std::set<std::string> published;
  for (const auto& [path, findings] : files) {
    callbacks_.publish(path, diagnosticsOfFile(path, findings, encoding_));
    published.insert(path);
    published_.erase(path);
  }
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

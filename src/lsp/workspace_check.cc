#include "lsp/workspace_check.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "dfn/categories.h"
#include "dfn/query.h"
#include "dfn/unicode_text.h"
#include "lsp/data_directory.h"
#include "lsp/file_system.h"
#include "lsp/outline.h"

namespace dfn::lsp {
namespace {

// The script files of a category.
constexpr std::string_view kScriptExtension = ".dfn";

// Raised from the library's callbacks to end a run that is stopped.
struct Stopped {};

struct CategoryFindings {
  Findings findings;  // in the order met
  std::vector<SectionFiling> filings;
  std::vector<std::int64_t> headerLines;  // of each filing
};

std::string sectionReplacedMessage(std::string_view key, std::string_view replacingPath,
                                   std::int64_t replacingLine, bool otherFile) {
  std::string text = "Section '" + std::string(key) + "' replaced by the one opened at line " +
                     std::to_string(replacingLine) + " in file: " + std::string(replacingPath);
  if (otherFile) {
    text += " (which one wins depends on the order in which the file system lists the files)";
  }
  return text;
}

// The names priority.nfo of `categoryDirectory` lists, trimmed and
// upper-cased, as the category check reads them.
std::set<std::string> priorityNames(const std::string& categoryDirectory) {
  std::set<std::string> names;
  const std::string list = fileBytes(joinedPath(categoryDirectory, "priority.nfo")).value_or("");
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = std::min(list.find('\n', start), list.size());
    std::string_view name(list.data() + start, end - start);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())) != 0) {
      name.remove_prefix(1);
    }
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())) != 0) {
      name.remove_suffix(1);
    }
    if (!name.empty()) {
      std::string upper(name);
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
      names.insert(std::move(upper));
    }
    start = end + 1;
  }
  return names;
}

// Whether the file at `path` is one that `names` holds back.
bool isListed(const std::set<std::string>& names, std::string_view path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  std::string upper(slash == std::string_view::npos ? path : path.substr(slash + 1));
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return names.contains(upper);
}

constexpr const char* kBlankKeyMessage =
    "Line of blanks loaded as an entry with a blank key (remove the blanks, also those before a "
    "comment)";

// The library's gathering category check reports faults: the warnings that
// the sections it files show (a key filed again, an entry with a blank key)
// are found here, as each section is filed.
CategoryFindings checkOneCategory(const std::string& dataDirectory, int number, unsigned threads,
                                  WarningSet warnings, const std::atomic<bool>& stopping) {
  CategoryFindings found;
  std::map<std::string, std::size_t> lastFiling;  // by key
  const std::set<std::string> listed = priorityNames(
      joinedPath(dataDirectory, categories()[static_cast<std::size_t>(number)].folder));
  CheckContext context;
  context.filed = [&](const FiledSection& filed) {
    if (stopping) {
      throw Stopped{};
    }
    const SectionFiling filing{std::string(filed.key), std::string(filed.section.filePath()),
                               filed.section.lineNumber()};
    if (warnings.has(FaultCode::BlankKey)) {
      for (const KeyValue& entry : entriesOf(filed.section)) {
        if (isBlankKey(entry.key)) {
          found.findings.emplace_back(FaultCode::BlankKey, kBlankKeyMessage,
                                      std::string(entry.filePath), entry.lineNumber);
        }
      }
    }
    const auto [before, fresh] = lastFiling.try_emplace(filing.key, found.filings.size());
    if (!fresh) {
      const SectionFiling& replaced = found.filings[before->second];
      // Replacing what is not listed is what the priority list is for.
      const bool byPriority = isListed(listed, filing.path) && !isListed(listed, replaced.path);
      if (warnings.has(FaultCode::SectionReplaced) && !byPriority) {
        found.findings.emplace_back(
            FaultCode::SectionReplaced,
            sectionReplacedMessage(filing.key, filing.path, filing.startLine,
                                   replaced.path != filing.path),
            replaced.path, replaced.startLine);
      }
      before->second = found.filings.size();
    }
    found.filings.push_back(filing);
    found.headerLines.push_back(filed.headerLine);
  };
  checkCategoryAll(
      context, dataDirectory, number, kScriptExtension,
      [&](const CheckError& fault) {
        if (stopping) {
          throw Stopped{};
        }
        found.findings.push_back(fault);
      },
      threads);
  found.findings = withReplacingSections(std::move(found.findings), found.filings);
  return found;
}

// Where the reading of a file meets `finding`: at its line; at the end for
// the end of input inside a section (whose line is the open "{") and for a
// fault of the whole file; before the lines for a warning about the whole
// file.
std::int64_t readingLineOf(const CheckError& finding) {
  if (finding.line() && finding.code() != FaultCode::EndOfInputInSection) {
    return *finding.line();
  }
  return finding.severity() == Severity::Error ? INT64_MAX : -1;
}

// Files the findings of category `number` by file, and the copy the store
// keeps of each key in `kept`; findings without a file are logged. Returns
// the count of faults.
std::size_t fileFindingsOf(int number, CategoryFindings& found,
                           std::map<std::string, Findings>& files,
                           std::map<std::pair<int, std::string>, KeptCopy>& kept,
                           const std::function<void(std::string_view line)>& log) {
  std::size_t faults = 0;
  for (CheckError& finding : found.findings) {
    faults += finding.severity() == Severity::Error ? 1 : 0;
    if (finding.path()) {
      files[*finding.path()].push_back(std::move(finding));
    } else {
      log(unicodeText(finding.what()));
    }
  }
  for (std::size_t i = 0; i < found.filings.size(); ++i) {
    const SectionFiling& filing = found.filings[i];
    kept[{number, filing.key}] = KeptCopy{filing.path, found.headerLines[i]};
  }
  return faults;
}

}  // namespace

WorkspaceCheck::WorkspaceCheck(std::string dataDirectory, unsigned jobs, WarningSet warnings,
                               Callbacks callbacks)
    : dataDirectory_(std::move(dataDirectory)),
      jobs_(std::max(jobs, 1U)),
      callbacks_(std::move(callbacks)),
      warnings_(warnings),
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

void WorkspaceCheck::setWarnings(WarningSet warnings) {
  const std::scoped_lock guard(lock_);
  warnings_ = warnings;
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
  std::map<std::string, Findings> files;
  std::map<std::pair<int, std::string>, KeptCopy> kept;
  std::size_t faultCount = 0;
  WarningSet warnings;
  {
    const std::scoped_lock guard(lock_);
    warnings = warnings_;
  }
  callbacks_.progress("begin", "", 0);
  for (const Category& category : categories()) {
    if (!isFolder(joinedPath(dataDirectory_, category.folder))) {
      continue;
    }
    callbacks_.progress("report", category.progressLabel, category.number * 100 / kCategoryCount);
    CategoryFindings found =
        checkOneCategory(dataDirectory_, category.number, jobs_, warnings, stopping_);
    faultCount += fileFindingsOf(category.number, found, files, kept, callbacks_.log);
  }
  // Each file's findings in the order of its lines: the warnings found as
  // sections are filed come after the faults of the lines below them.
  for (auto& [path, findings] : files) {
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckError& a, const CheckError& b) {
                       return readingLineOf(a) < readingLineOf(b);
                     });
  }
  {
    const std::scoped_lock guard(lock_);
    kept_ = std::move(kept);
  }
  std::set<std::string> published;
  for (const auto& [path, findings] : files) {
    callbacks_.publish(path, findings);
    published.insert(path);
    published_.erase(path);
  }
  for (const std::string& path : published_) {
    callbacks_.publish(path, Findings());
  }
  published_ = std::move(published);
  callbacks_.progress("end",
                      std::to_string(faultCount) + " faults in " + std::to_string(files.size()) +
                          " files with findings",
                      100);
}

}  // namespace dfn::lsp

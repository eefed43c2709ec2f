#include "lsp/workspace_check.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dfn/categories.h"
#include "dfn/unicode_text.h"
#include "lsp/file_system.h"
#include "lsp/rpc.h"

namespace dfn::lsp {
namespace {

// Raised from the library's callbacks to end a run that is stopped.
struct Stopped {};

struct CategoryFindings {
  Findings findings;  // in the order met
  std::vector<SectionFiling> filings;
  std::vector<std::int64_t> headerLines;   // of each filing
  std::vector<WorkspaceSection> sections;  // each filing
};

// The library's check of the category with every fault and the warnings of
// `warnings`, as dfncheck --all --warnings reports them. The filings are
// watched for the copy the store keeps of each key and for the replacing
// side of each section-replaced, which the library reports at the replaced
// section only; a watched check runs on the calling thread.
CategoryFindings checkOneCategory(const std::string& dataDirectory, int number, unsigned threads,
                                  WarningSet warnings, const std::atomic<bool>& stopping) {
  CategoryFindings found;
  CheckContext context;
  context.filed = [&](const FiledSection& filed) {
    if (stopping) {
      throw Stopped{};
    }
    found.filings.push_back({std::string(filed.key), std::string(filed.section.filePath()),
                             filed.section.lineNumber()});
    found.headerLines.push_back(filed.headerLine);
    found.sections.push_back({filed.section.header(), std::string(filed.section.filePath()), number,
                              filed.headerLine, filed.endLine});
  };
  CheckOptions options;
  options.allFaults = true;
  options.warnings = warnings;
  options.threads = threads;
  checkCategory(context, dataDirectory, number, options, [&](const CheckError& finding) {
    if (stopping) {
      throw Stopped{};
    }
    found.findings.push_back(finding);
  });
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

// A file's findings as the category's check met them: those of its reading,
// and the section-replaced warnings at its sections, which come when a later
// section is filed, maybe from another file.
struct FileFindings {
  Findings read;
  Findings replaced;
};

// The findings of a file in the order its reading meets them: each
// section-replaced the last of its line, after what the reading met before.
Findings inReadingOrder(FileFindings& file) {
  std::stable_sort(
      file.replaced.begin(), file.replaced.end(),
      [](const CheckError& a, const CheckError& b) { return readingLineOf(a) < readingLineOf(b); });
  Findings ordered;
  ordered.reserve(file.read.size() + file.replaced.size());
  auto next = file.replaced.begin();
  for (CheckError& finding : file.read) {
    for (; next != file.replaced.end() && readingLineOf(*next) < readingLineOf(finding); ++next) {
      ordered.push_back(std::move(*next));
    }
    ordered.push_back(std::move(finding));
  }
  std::move(next, file.replaced.end(), std::back_inserter(ordered));
  return ordered;
}

// Files the findings of category `number` by file, and the copy the store
// keeps of each key in `kept`; findings without a file are logged. Returns
// the count of faults.
std::size_t fileFindingsOf(int number, CategoryFindings& found,
                           std::map<std::string, FileFindings>& files,
                           std::map<std::pair<int, std::string>, KeptCopy>& kept,
                           const std::function<void(std::string_view line)>& log) {
  std::size_t faults = 0;
  for (CheckError& finding : found.findings) {
    faults += finding.severity() == Severity::Error ? 1 : 0;
    if (!finding.path()) {
      log(unicodeText(finding.what()));
      continue;
    }
    FileFindings& file = files[*finding.path()];
    (finding.code() == FaultCode::SectionReplaced ? file.replaced : file.read)
        .push_back(std::move(finding));
  }
  for (std::size_t i = 0; i < found.filings.size(); ++i) {
    const SectionFiling& filing = found.filings[i];
    kept[{number, filing.key}] = KeptCopy{filing.path, found.headerLines[i]};
  }
  return faults;
}

// "1 fault", "2 faults".
std::string counted(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace

WorkspaceCheck::WorkspaceCheck(std::string dataDirectory, unsigned jobs, WarningSet warnings,
                               Callbacks callbacks)
    : dataDirectory_(std::move(dataDirectory)),
      jobs_(std::max(jobs, 1U)),
      callbacks_(std::move(callbacks)),
      warnings_(warnings),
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

void WorkspaceCheck::setWarnings(WarningSet warnings) {
  const std::scoped_lock guard(lock_);
  warnings_ = warnings;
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

std::shared_ptr<const std::vector<WorkspaceSection>> WorkspaceCheck::sections() const {
  const std::scoped_lock guard(lock_);
  return sections_;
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
  std::map<std::string, FileFindings> files;
  std::map<std::pair<int, std::string>, KeptCopy> kept;
  auto sections = std::make_shared<std::vector<WorkspaceSection>>();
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
    std::move(found.sections.begin(), found.sections.end(), std::back_inserter(*sections));
  }
  {
    const std::scoped_lock guard(lock_);
    kept_ = std::move(kept);
    sections_ = std::move(sections);
  }
  std::set<std::string> published;
  for (auto& [path, file] : files) {
    callbacks_.publish(path, inReadingOrder(file));
    published.insert(path);
    published_.erase(path);
  }
  for (const std::string& path : published_) {
    callbacks_.publish(path, Findings());
  }
  published_ = std::move(published);
  callbacks_.progress(
      "end",
      counted(faultCount, "fault") + " in " + counted(files.size(), "file") + " with findings",
      100);
}

void WorkspaceProgress::report(std::string_view kind, std::string_view message, int percentage) {
  const std::scoped_lock guard(lock_);
  nlohmann::json value = {{"kind", kind}};
  if (kind == "begin") {
    ++count_;
    token_ = "dfnls-check-" + std::to_string(count_);
    awaited_ = "dfnls-progress-" + std::to_string(count_);
    state_ = State::Awaiting;
    held_.clear();
    writer_.send(
        jsonText(request(awaited_, "window/workDoneProgress/create", {{"token", token_}})));
    value["title"] = "Checking the data directory";
    value["cancellable"] = false;
  }
  if (!message.empty()) {
    value["message"] = unicodeText(message);
  }
  if (kind != "end") {
    value["percentage"] = percentage;
  }
  std::string text =
      jsonText(notification("$/progress", {{"token", token_}, {"value", std::move(value)}}));
  if (state_ == State::Awaiting) {
    held_.push_back(std::move(text));
  } else if (state_ == State::Ready) {
    writer_.send(text);
  }
}

void WorkspaceProgress::answered(const nlohmann::json& id, bool succeeded) {
  const std::scoped_lock guard(lock_);
  if (state_ != State::Awaiting || !id.is_string() ||
      id.get_ref<const std::string&>() != awaited_) {
    return;
  }
  state_ = succeeded ? State::Ready : State::Refused;
  if (succeeded) {
    for (const std::string& text : held_) {
      writer_.send(text);
    }
  }
  held_.clear();
}

}  // namespace dfn::lsp

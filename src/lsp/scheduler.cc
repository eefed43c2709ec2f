// The scheduler's side of the server: see scheduler.h.
#include <algorithm>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lsp/diagnostics.h"
#include "lsp/document_findings.h"
#include "lsp/message_fields.h"
#include "lsp/outline.h"
#include "lsp/rpc.h"
#include "lsp/server_core.h"

namespace dfn::lsp {

using nlohmann::json;

void Server::readLoop() {
  for (;;) {
    {
      const std::scoped_lock guard(lock_);
      if (stopping_) {
        return;
      }
    }
    if (!input_.waitReady(kReadPollMilliseconds)) {
      continue;
    }
    // Everything the input has ready is taken in together, so that a
    // cancellation finds the requests read with it and a check sees the
    // changes read behind its version.
    std::vector<json> batch;
    bool ended = false;
    for (bool more = true; more;) {
      MessageReader::Event event = reader_.next(false);
      switch (event.kind) {
        case MessageReader::Event::Kind::Message:
          take(batch, event.body);
          break;
        case MessageReader::Event::Kind::Skipped:
          writer_.log("skipped " + event.reason);
          break;
        case MessageReader::Event::Kind::NothingYet:
          more = false;
          break;
        case MessageReader::Event::Kind::End:
          if (!event.reason.empty()) {
            writer_.log(event.reason);
          }
          ended = true;
          more = false;
          break;
      }
    }
    {
      const std::scoped_lock guard(lock_);
      std::move(batch.begin(), batch.end(), std::back_inserter(inbox_));
      inputEnded_ = ended;
    }
    changed_.notify_all();
    if (ended) {
      return;
    }
  }
}

void Server::take(std::vector<json>& batch, const std::string& body) {
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    writer_.log("a message that is not JSON");
    send(errorResponse(nullptr, ErrorCode::ParseError, "Parse error: the message is not JSON"));
    return;
  }
  const std::string* method = methodOf(message);
  if (method != nullptr && *method == "$/cancelRequest") {
    cancel(message.value("params", json::object()));
    return;
  }
  const std::scoped_lock guard(lock_);
  if (method != nullptr && message.contains("id") && isRequestId(message["id"])) {
    requests_[jsonText(message["id"])] = std::make_shared<RequestState>(message["id"]);
  }
  if (method != nullptr && isChangeMethod(*method)) {
    if (const std::string* uri = documentUriOf(message)) {
      ++queuedChanges_[*uri];
    }
  }
  batch.push_back(std::move(message));
}

void Server::cancel(const json& params) {
  if (!params.is_object() || !params.contains("id")) {
    writer_.log("$/cancelRequest without an id");
    return;
  }
  RequestHandle request;
  {
    const std::scoped_lock guard(lock_);
    const auto found = requests_.find(jsonText(params["id"]));
    if (found == requests_.end()) {
      return;  // answered already, or never asked
    }
    request = found->second;
    requests_.erase(found);
  }
  changed_.notify_all();
  if (request->claim()) {
    send(errorResponse(request->id(), ErrorCode::RequestCancelled, "Request cancelled"));
  }
}

void Server::waitUntilIdle() {
  std::unique_lock guard(lock_);
  // A request that waits for a change read after the shutdown stays: that
  // change is dropped.
  changed_.wait(guard, [this] {
    const auto anyReady = [this](const std::deque<Job>& jobs, bool waitsForItsVersion) {
      return std::any_of(jobs.begin(), jobs.end(),
                         [&](const Job& job) { return jobReady(job, waitsForItsVersion); });
    };
    return stopping_ || (!checking_ && !checkReady() && !anyReady(quickJobs_, false) &&
                         !anyReady(longJobs_, true) && answering_ == 0);
  });
}

// Under lock_: a document wants a check and no change of it is queued (the
// change supersedes the check it would make).
bool Server::checkReady() const {
  return std::any_of(states_.begin(), states_.end(), [this](const auto& entry) {
    return entry.second.checkWanted && !queuedChanges_.contains(entry.first);
  });
}

void Server::checkLoop() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return stopping_ || checkReady(); });
    if (stopping_) {
      return;
    }
    const auto next = std::find_if(states_.begin(), states_.end(), [this](const auto& entry) {
      return entry.second.checkWanted && !queuedChanges_.contains(entry.first);
    });
    const std::string uri = next->first;
    checking_ = true;
    checkOne(guard, uri);
    checking_ = false;
    guard.unlock();
    changed_.notify_all();
    guard.lock();
  }
}

// Checks the newest text of `uri` with `guard` let go, keeps what the check
// found with the version and publishes it unless a change came meanwhile.
void Server::checkOne(std::unique_lock<std::mutex>& guard, const std::string& uri) {
  CheckState& wanted = states_[uri];
  wanted.checkWanted = false;
  const bool fromFile = std::exchange(wanted.fromFile, false);
  const bool readBytes = std::exchange(wanted.readBytes, false);
  const std::uint64_t generation = wanted.generation;
  const Document& document = *documents_.find(uri);
  const DocumentFacts copy = factsOf(document, true);
  auto text = std::make_shared<const std::string>(document.text);
  LineIndex lines = document.lines;  // bound to the copy by the check
  const WarningSet warnings = warnings_;
  const bool coveredByWorkspace = workspace_ != nullptr && copy.category >= 0;
  guard.unlock();

  std::optional<Findings> bytes = copy.fileFindings;
  if (readBytes && copy.isFile) {
    bytes = fileFindings(copy.path, copy.category, WarningSet::all());
  }
  const auto superseded = [&] {
    const std::scoped_lock check(lock_);
    const auto state = states_.find(uri);
    return stopping_ || state == states_.end() || state->second.generation != generation ||
           queuedChanges_.contains(uri);
  };
  std::shared_ptr<const CheckedDocument> checked = checkDocument(
      text, std::move(lines), copy.version, copy.path, copy.category, warnings, superseded);
  std::optional<Findings> published;
  if (checked) {
    published = findingsOf(*checked, copy, bytes, fromFile, warnings);
    std::erase_if(*published, [&](const CheckError& finding) {
      return coveredByWorkspace && finding.code() == FaultCode::SectionReplaced;
    });
  }

  // Held from the decision to publish to the publishing, so that a close
  // (which publishes no diagnostics) never comes between.
  const std::scoped_lock publishing(publishing_);
  guard.lock();
  const auto state = states_.find(uri);
  if (state == states_.end()) {
    return;  // closed meanwhile
  }
  if (readBytes && copy.isFile) {
    documents_.find(uri)->fileFindings = bytes;
  }
  if (!checked) {
    state->second.checkWanted = true;
    state->second.fromFile = state->second.fromFile || fromFile;
    return;
  }
  if (generation >= state->second.checkedGeneration) {
    state->second.checked = checked;
    state->second.checkedGeneration = generation;
  }
  if (state->second.generation != generation || queuedChanges_.contains(uri)) {
    return;  // the newer text publishes
  }
  guard.unlock();
  changed_.notify_all();
  if (copy.isFile) {
    files_->publishOpen(copy.path, uri, copy.version, checked->sharedText(), std::move(*published),
                        warnings);
  } else {
    publish(uri, copy.version, diagnosticsOf(*published, checked->text(), encoding_));
  }
  guard.lock();
}

// Of a file: at save, all of it comes from its bytes; a UTF-16 file's always
// does (its text in the editor is nothing like what the server reads);
// else the editor's text is checked, and the byte warnings come from the
// bytes as they were at open or the last save. In a data directory that the
// workspace check covers, section-replaced comes from that check, which
// sees the whole category.
Findings Server::findingsOf(const CheckedDocument& checked, const DocumentFacts& document,
                            const std::optional<Findings>& bytes, bool fromFile,
                            WarningSet warnings) {
  Findings findings;
  const bool utf16 = bytes && std::any_of(bytes->begin(), bytes->end(), [](const CheckError& f) {
                       return f.code() == FaultCode::Utf16;
                     });
  if (bytes && document.isFile && (fromFile || utf16)) {
    findings = *bytes;
  } else {
    findings = checked.findings();
    if (bytes) {
      findings = withByteWarnings(findings, *bytes);
    }
  }
  std::erase_if(findings, [&](const CheckError& finding) {
    return finding.severity() == Severity::Warning && !warnings.has(finding.code());
  });
  return findings;
}

// Under lock_: the job can be taken (to be answered or dropped).
bool Server::jobReady(const Job& job, bool waitsForItsVersion) const {
  if (job.request->claimed() || job.uri.empty()) {
    return true;
  }
  const auto state = states_.find(job.uri);
  if (state == states_.end()) {
    return true;  // closed: answered with its error
  }
  if (waitsForItsVersion) {
    return state->second.checked && state->second.checkedGeneration >= job.generation;
  }
  return state->second.checked != nullptr;
}

void Server::answerLoop(std::deque<Job>& jobs, bool waitsForItsVersion) {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [&] {
      return stopping_ || std::any_of(jobs.begin(), jobs.end(), [&](const Job& job) {
               return jobReady(job, waitsForItsVersion);
             });
    });
    if (stopping_) {
      return;
    }
    // The first job that can go: one waiting for its document's check does
    // not hold back the others.
    const auto ready = std::find_if(jobs.begin(), jobs.end(), [&](const Job& job) {
      return jobReady(job, waitsForItsVersion);
    });
    const Job job = std::move(*ready);
    jobs.erase(ready);
    ++answering_;
    std::shared_ptr<const CheckedDocument> checked;
    std::optional<DocumentFacts> document;
    if (!job.uri.empty()) {
      if (const Document* open = documents_.find(job.uri)) {
        checked = states_[job.uri].checked;
        document = factsOf(*open, false);
      }
    }
    guard.unlock();
    if (!job.request->claimed()) {
      answerJob(job, checked, document ? &*document : nullptr);
    } else {
      forget(job.request);
    }
    guard.lock();
    --answering_;
    guard.unlock();
    changed_.notify_all();
    guard.lock();
  }
}

void Server::forget(const RequestHandle& request) {
  const std::scoped_lock guard(lock_);
  const auto found = requests_.find(jsonText(request->id()));
  if (found != requests_.end() && found->second == request) {
    requests_.erase(found);
  }
}

DocumentFacts factsOf(const Document& document, bool withFileFindings) {
  return {document.uri,      document.path,
          document.isFile,   document.version,
          document.category, withFileFindings ? document.fileFindings : std::nullopt};
}

}  // namespace dfn::lsp

#include "lsp/server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dfn/check.h"
#include "dfn/unicode_text.h"
#include "lsp/data_directory.h"
#include "lsp/diagnostics.h"
#include "lsp/document_findings.h"
#include "lsp/documents.h"
#include "lsp/features.h"
#include "lsp/file_diagnostics.h"
#include "lsp/file_system.h"
#include "lsp/free_memory.h"
#include "lsp/outline.h"
#include "lsp/quick_fixes.h"
#include "lsp/results_json.h"
#include "lsp/rpc.h"
#include "lsp/uri.h"
#include "lsp/warning_setting.h"
#include "lsp/workspace_check.h"

#ifndef DFN_VERSION
#define DFN_VERSION "0"
#endif

namespace dfn::lsp {
namespace {

using nlohmann::json;

// How long the reading thread waits for input before it looks whether the
// server is ending.
constexpr int kReadPollMilliseconds = 50;

bool isRequestId(const json& id) { return id.is_number_integer() || id.is_string(); }

// The document that the parameters of a message are about, if they name one.
const std::string* documentUriIn(const json& params) {
  if (!params.is_object()) {
    return nullptr;
  }
  const auto document = params.find("textDocument");
  if (document == params.end() || !document->is_object()) {
    return nullptr;
  }
  const auto uri = document->find("uri");
  return uri != document->end() && uri->is_string() ? &uri->get_ref<const std::string&>() : nullptr;
}

// The document a message is about, if it names one.
const std::string* documentUriOf(const json& message) {
  const auto params = message.find("params");
  return params == message.end() ? nullptr : documentUriIn(*params);
}

bool isChangeMethod(const std::string& name) {
  return name == "textDocument/didChange" || name == "textDocument/didClose" ||
         name == "textDocument/didOpen";
}

// The method of a message, if it has one that is a string.
const std::string* methodOf(const json& message) {
  if (!message.is_object()) {
    return nullptr;
  }
  const auto method = message.find("method");
  return method != message.end() && method->is_string() ? &method->get_ref<const std::string&>()
                                                        : nullptr;
}

// A request from its reading to its answer. Whoever claims it first, the
// answer or its cancellation, writes; the other writes nothing.
class RequestState {
 public:
  explicit RequestState(json id) : id_(std::move(id)) {}
  const json& id() const { return id_; }
  bool claim() { return !claimed_.exchange(true); }
  bool claimed() const { return claimed_; }

 private:
  json id_;
  std::atomic<bool> claimed_ = false;
};
using RequestHandle = std::shared_ptr<RequestState>;

// A request that waits for a document's check, then is answered.
struct Job {
  RequestHandle request;
  std::string method;
  json params;
  std::string uri;               // the document's; empty for none
  std::uint64_t generation = 0;  // of its text when asked (long requests)
};

// What a check or an answer needs of a document but its text.
struct DocumentFacts {
  std::string uri;
  std::string path;
  bool isFile = false;
  std::int64_t version = 0;
  int category = -1;
  std::optional<Findings> fileFindings;
};

DocumentFacts factsOf(const Document& document, bool withFileFindings) {
  return {document.uri,      document.path,
          document.isFile,   document.version,
          document.category, withFileFindings ? document.fileFindings : std::nullopt};
}

// What the server keeps of an open document beside its text.
struct DocumentState {
  std::uint64_t generation = 0;  // of the text in the store
  bool checkWanted = false;
  bool fromFile = false;   // the check takes all of its findings from the file's bytes
  bool readBytes = false;  // the file's bytes are read again first
  std::shared_ptr<const CheckedDocument> checked;
  std::uint64_t checkedGeneration = 0;
};

class Server {
 public:
  Server(ByteInput& input, ByteOutput& messages, ByteOutput& log, ServerOptions options)
      : input_(input),
        reader_(input, options.bodyLimit),
        writer_(messages, log),
        options_(std::move(options)),
        progress_(writer_) {}

  int run();

 private:
  // The reading thread.
  void readLoop();
  void take(std::vector<json>& batch, const std::string& body);
  void cancel(const json& params);

  // The dispatching thread (the caller's).
  void handle(json& message);
  void handleRequest(const RequestHandle& request, const std::string& method, const json& params);
  void handleNotification(const std::string& method, json& params);
  void applyNotification(const std::string& method, json& params);
  json initialize(const json& params);
  void startWorkspaceCheck();
  json executeCommand(const json& params);
  void waitUntilIdle();
  void didOpen(json& params);
  void didChange(const json& params);
  void didSave(const json& params);
  void didClose(const json& params);
  void didChangeConfiguration(const json& params);
  bool takeWarningSetting(const json& value);
  Document& openDocument(const json& params);
  void wantCheck(const std::string& uri, bool fromFile, bool readBytes);

  // The checking thread.
  void checkLoop();
  bool checkReady() const;
  void checkOne(std::unique_lock<std::mutex>& guard, const std::string& uri);
  static Findings findingsOf(const CheckedDocument& checked, const DocumentFacts& document,
                             const std::optional<Findings>& bytes, bool fromFile,
                             WarningSet warnings);

  // The answering threads.
  void answerLoop(std::deque<Job>& jobs, bool waitsForItsVersion);
  bool jobReady(const Job& job, bool waitsForItsVersion) const;
  void answerJob(const Job& job, const std::shared_ptr<const CheckedDocument>& checked,
                 const DocumentFacts* document);
  void answer(const RequestHandle& request, const std::function<json()>& compute);
  void answerStreamed(const RequestHandle& request,
                      const std::function<void(JsonOut& out, const StopAsked& stop)>& write);
  void answerError(const RequestHandle& request, ErrorCode code, std::string_view message);
  void forget(const RequestHandle& request);

  void send(const json& message) { writer_.send(jsonText(message)); }
  void publish(const std::string& uri, std::optional<std::int64_t> version, json diagnostics);
  static Position positionOf(const json& params);

  ByteInput& input_;
  MessageReader reader_;  // the reading thread's own
  MessageWriter writer_;
  ServerOptions options_;
  WorkspaceProgress progress_;

  // Everything below is under lock_ but what says otherwise.
  // Taken before lock_ by whoever publishes a document's diagnostics.
  std::mutex publishing_;
  mutable std::mutex lock_;
  std::condition_variable changed_;  // told of every change of what is under lock_
  std::deque<json> inbox_;
  bool inputEnded_ = false;
  bool stopping_ = false;
  std::map<std::string, RequestHandle> requests_;  // by the id's JSON text
  std::map<std::string, int> queuedChanges_;       // by URI: read, not yet applied
  DocumentStore documents_;
  std::map<std::string, DocumentState> states_;  // by URI, of every open document
  std::uint64_t lastGeneration_ = 0;
  bool checking_ = false;
  std::deque<Job> quickJobs_;
  std::deque<Job> longJobs_;
  int answering_ = 0;
  WarningSet warnings_ = WarningSet::all();
  WorkspaceCheck* workspace_ = nullptr;  // owned by workspaceOwner_

  // The dispatching thread's own; read by the others only after the
  // initialize that sets them.
  bool initialized_ = false;
  bool shutdown_ = false;
  std::optional<int> exitStatus_;
  PositionEncoding encoding_ = PositionEncoding::Utf16;
  std::size_t foldingLimit_ = SIZE_MAX;
  std::optional<std::string> rootPath_;
  unsigned jobs_ = std::max(1U, std::thread::hardware_concurrency());
  bool progressSupported_ = false;
  // Made by initialize, once the encoding is known.
  std::optional<FileDiagnostics> files_;
  std::unique_ptr<WorkspaceCheck> workspaceOwner_;
};

int Server::run() {
  std::thread reading([this] { readLoop(); });
  std::thread checking([this] { checkLoop(); });
  std::thread quick([this] { answerLoop(quickJobs_, false); });
  std::thread slow([this] { answerLoop(longJobs_, true); });
  int status = 1;
  std::unique_lock guard(lock_);
  for (;;) {
    if (writer_.broken()) {
      writer_.log("the output cannot be written; ending");
      break;
    }
    if (inbox_.empty()) {
      if (inputEnded_) {
        writer_.log("the input ended before exit");
        break;
      }
      changed_.wait_for(guard, std::chrono::milliseconds(kReadPollMilliseconds));
      continue;
    }
    json message = std::move(inbox_.front());
    inbox_.pop_front();
    guard.unlock();
    handle(message);
    guard.lock();
    if (exitStatus_) {
      status = *exitStatus_;
      break;
    }
  }
  stopping_ = true;
  guard.unlock();
  changed_.notify_all();
  reading.join();
  checking.join();
  quick.join();
  slow.join();
  workspaceOwner_.reset();
  return status;
}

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

void Server::handle(json& message) {
  if (!message.is_object()) {
    send(errorResponse(nullptr, ErrorCode::InvalidRequest, "Invalid request: not an object"));
    return;
  }
  const auto method = message.find("method");
  const auto id = message.find("id");
  const bool hasId = id != message.end();
  if (method == message.end()) {
    if (hasId && (message.contains("result") || message.contains("error"))) {
      progress_.answered(*id, message.contains("result"));
      return;
    }
    send(errorResponse(hasId && isRequestId(*id) ? *id : json(nullptr), ErrorCode::InvalidRequest,
                       "Invalid request: no method"));
    return;
  }
  if (!method->is_string() || (hasId && !isRequestId(*id))) {
    send(errorResponse(hasId && isRequestId(*id) ? *id : json(nullptr), ErrorCode::InvalidRequest,
                       "Invalid request: a bad method or id"));
    return;
  }
  const auto params = message.find("params");
  json noParams = json::object();
  json& given = params == message.end() ? noParams : *params;
  const std::string name = method->get<std::string>();
  if (!hasId) {
    handleNotification(name, given);
    return;
  }
  RequestHandle request;
  {
    const std::scoped_lock guard(lock_);
    const auto found = requests_.find(jsonText(*id));
    if (found == requests_.end()) {
      return;  // cancelled while it was queued
    }
    request = found->second;
  }
  handleRequest(request, name, given);
}

void Server::handleRequest(const RequestHandle& request, const std::string& method,
                           const json& params) {
  const bool quick = method == "textDocument/hover" || method == "textDocument/completion";
  const bool slow = method == "textDocument/documentSymbol" ||
                    method == "textDocument/foldingRange" || method == "textDocument/codeAction" ||
                    method == "workspace/symbol";
  if (method != "initialize" && !initialized_) {
    answerError(request, ErrorCode::ServerNotInitialized, "the server is not initialized");
    return;
  }
  if (shutdown_) {
    answerError(request, ErrorCode::InvalidRequest, "the server is shutting down");
    return;
  }
  if (!quick && !slow) {
    answer(request, [&]() -> json {
      if (method == "initialize") {
        return initialize(params);
      }
      if (method == "shutdown") {
        waitUntilIdle();
        shutdown_ = true;
        return nullptr;
      }
      if (method == "workspace/executeCommand") {
        return executeCommand(params);
      }
      throw RpcError(ErrorCode::MethodNotFound, "Method not found: " + method);
    });
    return;
  }
  Job job{request, method, params, "", 0};
  {
    const std::scoped_lock guard(lock_);
    if (method != "workspace/symbol") {
      const std::string* uri = documentUriIn(params);
      if (uri == nullptr || documents_.find(*uri) == nullptr) {
        // Answered below, with the error of the missing member or document.
      } else {
        job.uri = *uri;
        job.generation = states_[*uri].generation;
      }
    }
    if (method == "workspace/symbol" || !job.uri.empty()) {
      (quick ? quickJobs_ : longJobs_).push_back(std::move(job));
      changed_.notify_all();
      return;
    }
  }
  answer(request, [&]() -> json {
    const std::scoped_lock guard(lock_);
    openDocument(params);  // raises its error
    return nullptr;
  });
}

void Server::handleNotification(const std::string& method, json& params) {
  applyNotification(method, params);
  if (isChangeMethod(method)) {
    // Applied, or dropped: either way no longer queued.
    const std::string* uri = documentUriIn(params);
    const std::scoped_lock guard(lock_);
    if (uri != nullptr && --queuedChanges_[*uri] <= 0) {
      queuedChanges_.erase(*uri);
      if (states_.contains(*uri)) {
        states_[*uri].checkWanted = true;
      }
    }
  }
  changed_.notify_all();
}

void Server::applyNotification(const std::string& method, json& params) {
  if (method == "exit") {
    if (!shutdown_) {
      writer_.log("exit without shutdown");
    }
    exitStatus_ = shutdown_ ? 0 : 1;
    return;
  }
  if (!initialized_ || shutdown_) {
    writer_.log("dropped the notification " + unicodeText(method) +
                (shutdown_ ? " after shutdown" : " before initialize"));
    return;
  }
  try {
    if (method == "initialized") {
      startWorkspaceCheck();
    } else if (method == "textDocument/didOpen") {
      didOpen(params);
    } else if (method == "textDocument/didChange") {
      didChange(params);
    } else if (method == "textDocument/didSave") {
      didSave(params);
    } else if (method == "textDocument/didClose") {
      didClose(params);
    } else if (method == "workspace/didChangeConfiguration") {
      didChangeConfiguration(params);
    } else if (method.rfind("$/", 0) != 0) {
      writer_.log("unknown notification " + unicodeText(method));
    }
  } catch (const RpcError& error) {
    writer_.log(method + ": " + unicodeText(error.what()));
  } catch (const json::exception& error) {
    writer_.log(method + ": " + unicodeText(error.what()));
  }
}

json Server::initialize(const json& params) {
  if (initialized_) {
    throw RpcError(ErrorCode::InvalidRequest, "initialize was sent twice");
  }
  if (!params.is_object()) {
    throw RpcError(ErrorCode::InvalidParams, "initialize without parameters");
  }
  initialized_ = true;
  const json encodings =
      params.value(json::json_pointer("/capabilities/general/positionEncodings"), json::array());
  if (encodings.is_array() &&
      std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end()) {
    encoding_ = PositionEncoding::Utf8;
  }
  const json progress =
      params.value(json::json_pointer("/capabilities/window/workDoneProgress"), json());
  progressSupported_ = progress.is_boolean() && progress.get<bool>();
  const json rangeLimit = params.value(
      json::json_pointer("/capabilities/textDocument/foldingRange/rangeLimit"), json());
  if (rangeLimit.is_number_integer() && rangeLimit.get<std::int64_t>() >= 0) {
    foldingLimit_ = static_cast<std::size_t>(rangeLimit.get<std::int64_t>());
  }
  const json warnings = params.value(json::json_pointer("/initializationOptions/warnings"), json());
  if (!warnings.is_null()) {
    takeWarningSetting(warnings);
  }
  files_.emplace(encoding_, [this](json diagnostics) {
    send(notification("textDocument/publishDiagnostics", std::move(diagnostics)));
  });
  const json jobs = params.value(json::json_pointer("/initializationOptions/jobs"), json());
  if (jobs.is_number_integer() && jobs.get<std::int64_t>() > 0) {
    jobs_ = static_cast<unsigned>(std::min<std::int64_t>(jobs.get<std::int64_t>(), 256));
  }
  const json folders = params.value("workspaceFolders", json());
  const json rootUri = folders.is_array() && !folders.empty() && folders[0].is_object()
                           ? folders[0].value("uri", json())
                           : params.value("rootUri", json());
  if (rootUri.is_string()) {
    rootPath_ = pathOfUri(rootUri.get<std::string>());
    while (rootPath_ && rootPath_->size() > 1 && rootPath_->back() == '/') {
      rootPath_->pop_back();
    }
  }
  json capabilities = {
      {"positionEncoding", encoding_ == PositionEncoding::Utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
      {"hoverProvider", true},
      {"completionProvider", json::object()},
      {"documentSymbolProvider", true},
      {"foldingRangeProvider", true},
      {"workspaceSymbolProvider", true},
      {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
      {"executeCommandProvider", {{"commands", {"dfn.checkDataDirectory"}}}},
  };
  return {{"capabilities", std::move(capabilities)},
          {"serverInfo", {{"name", "dfnls"}, {"version", DFN_VERSION}}}};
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

// Under lock_.
Document& Server::openDocument(const json& params) {
  const std::string& uri = stringMember(objectMember(params, "textDocument"), "uri");
  Document* document = documents_.find(uri);
  if (document == nullptr) {
    throw RpcError(ErrorCode::InvalidParams, "the document is not open: " + unicodeText(uri));
  }
  return *document;
}

// Under lock_.
void Server::wantCheck(const std::string& uri, bool fromFile, bool readBytes) {
  DocumentState& state = states_[uri];
  state.checkWanted = true;
  state.fromFile = state.fromFile || fromFile;
  state.readBytes = state.readBytes || readBytes;
}

void Server::didOpen(json& params) {
  const json& item = objectMember(params, "textDocument");
  const std::string& uri = stringMember(item, "uri");
  std::string languageId = item.value("languageId", "");
  const std::int64_t version = item.contains("version") ? integerMember(item, "version") : 0;
  stringMember(item, "text");  // raises when it is not a string
  // Taken out of the message: a big document is not copied.
  std::string text = std::move(params["textDocument"]["text"].get_ref<std::string&>());
  const std::scoped_lock guard(lock_);
  Document& document = documents_.open(uri, std::move(languageId), version, std::move(text));
  if (document.isFile) {
    const std::optional<DocumentPlace> place = placeOf(document.path);
    document.category = place ? place->category : -1;
  }
  DocumentState& state = states_[uri];
  state = DocumentState{};
  state.generation = ++lastGeneration_;
  wantCheck(uri, false, document.isFile);
}

void Server::didChange(const json& params) {
  const std::scoped_lock guard(lock_);
  Document& document = openDocument(params);
  const json& changes = member(params, "contentChanges");
  if (!changes.is_array()) {
    throw RpcError(ErrorCode::InvalidParams, "contentChanges is not an array");
  }
  states_[document.uri].generation = ++lastGeneration_;
  for (const json& change : changes) {
    const std::string& text = stringMember(change, "text");
    if (!change.contains("range")) {
      replaceText(document, text);
      continue;
    }
    const json& range = objectMember(change, "range");
    const json& start = objectMember(range, "start");
    const json& end = objectMember(range, "end");
    applyChange(document,
                {{integerMember(start, "line"), integerMember(start, "character")},
                 {integerMember(end, "line"), integerMember(end, "character")}},
                text, encoding_);
  }
  const json& versioned = params["textDocument"];
  if (versioned.contains("version") && versioned["version"].is_number_integer()) {
    document.version = versioned["version"].get<std::int64_t>();
  }
  wantCheck(document.uri, false, false);
}

void Server::didSave(const json& params) {
  const std::scoped_lock guard(lock_);
  const Document& document = openDocument(params);
  wantCheck(document.uri, true, true);
  if (workspace_ != nullptr) {
    workspace_->request();
  }
}

void Server::didClose(const json& params) {
  std::string uri;
  const std::scoped_lock publishing(publishing_);
  {
    const std::scoped_lock guard(lock_);
    const Document& document = openDocument(params);
    uri = document.uri;
    if (document.isFile) {
      files_->close(document.path);
    }
    documents_.close(uri);
    states_.erase(uri);
  }
  publish(uri, std::nullopt, json::array());
  giveBackFreeMemory();
}

void Server::didChangeConfiguration(const json& params) {
  const json& settings = member(params, "settings");
  if (!settings.is_object() || !settings.contains("dfn") || !settings["dfn"].is_object() ||
      !settings["dfn"].contains("warnings")) {
    return;  // nothing of ours
  }
  if (!takeWarningSetting(settings["dfn"]["warnings"])) {
    return;
  }
  const std::scoped_lock guard(lock_);
  for (auto& [uri, state] : states_) {
    state.checkWanted = true;
  }
  if (workspace_ != nullptr) {
    workspace_->setWarnings(warnings_);
    workspace_->request();
  }
}

bool Server::takeWarningSetting(const json& value) {
  std::vector<std::string> unknown;
  const std::optional<WarningSet> warnings = warningSetting(value, unknown);
  if (!warnings) {
    writer_.log("dfn.warnings is neither true, false nor a list of warning codes; kept as it was");
    return false;
  }
  for (const std::string& code : unknown) {
    writer_.log("dfn.warnings: no warning has the code " + unicodeText(code));
  }
  const std::scoped_lock guard(lock_);
  warnings_ = *warnings;
  return true;
}

void Server::startWorkspaceCheck() {
  if (!rootPath_ || !isDataDirectory(*rootPath_)) {
    return;
  }
  WorkspaceCheck::Callbacks callbacks;
  callbacks.publish = [this](const std::string& path, const Findings& findings) {
    files_->publishChecked(path, findings);
  };
  callbacks.progress = [this](std::string_view kind, std::string_view message, int percentage) {
    if (progressSupported_) {
      progress_.report(kind, message, percentage);
    }
  };
  callbacks.log = [this](std::string_view line) { writer_.log(line); };
  WarningSet warnings;
  {
    const std::scoped_lock guard(lock_);
    warnings = warnings_;
  }
  workspaceOwner_ =
      std::make_unique<WorkspaceCheck>(*rootPath_, jobs_, warnings, std::move(callbacks));
  {
    const std::scoped_lock guard(lock_);
    workspace_ = workspaceOwner_.get();
  }
  workspaceOwner_->request();
}

json Server::executeCommand(const json& params) {
  const std::string& command = stringMember(params, "command");
  if (command != "dfn.checkDataDirectory") {
    throw RpcError(ErrorCode::InvalidParams, "unknown command: " + unicodeText(command));
  }
  if (!workspaceOwner_) {
    throw RpcError(ErrorCode::InvalidRequest, "the workspace folder is not a data directory");
  }
  workspaceOwner_->request();
  return nullptr;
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
  DocumentState& wanted = states_[uri];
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

void Server::answerJob(const Job& job, const std::shared_ptr<const CheckedDocument>& checked,
                       const DocumentFacts* document) {
  if (job.method == "workspace/symbol") {
    std::shared_ptr<const std::vector<WorkspaceSection>> sections;
    {
      const std::scoped_lock guard(lock_);
      if (workspace_ != nullptr) {
        sections = workspace_->sections();
      }
    }
    std::string query;
    try {
      query = stringMember(job.params, "query");
    } catch (const RpcError& error) {
      answerError(job.request, error.code(), unicodeText(error.what()));
      return;
    }
    if (options_.beforeLongAnswer) {
      options_.beforeLongAnswer(job.method);
    }
    answerStreamed(job.request, [&](JsonOut& out, const StopAsked& stop) {
      writeWorkspaceSymbols(out, sections ? *sections : std::vector<WorkspaceSection>(), query,
                            stop);
    });
    return;
  }
  if (document == nullptr || !checked) {
    answerError(job.request, ErrorCode::InvalidParams,
                "the document is not open: " + unicodeText(job.uri));
    return;
  }
  const CheckedDocument& loaded = *checked;
  if (job.method == "textDocument/hover") {
    answer(job.request, [&]() -> json {
      const Position at = positionOf(job.params);
      std::optional<KeptCopy> kept;
      if (document->category >= 0) {
        if (const std::optional<std::string> key = headerKeyAt(loaded, at, encoding_)) {
          const std::scoped_lock guard(lock_);
          if (workspace_ != nullptr) {
            kept = workspace_->keptCopy(document->category, *key);
          }
        }
      }
      return hoverJson(hoverText(loaded, at, kept, encoding_));
    });
    return;
  }
  if (job.method == "textDocument/completion") {
    answer(job.request, [&]() -> json {
      return completionJson(completionAt(loaded, positionOf(job.params), encoding_));
    });
    return;
  }
  if (options_.beforeLongAnswer) {
    options_.beforeLongAnswer(job.method);
  }
  if (job.method == "textDocument/documentSymbol") {
    answerStreamed(job.request, [&](JsonOut& out, const StopAsked& stop) {
      writeDocumentSymbols(out, loaded, encoding_, stop);
    });
  } else if (job.method == "textDocument/foldingRange") {
    answerStreamed(job.request, [&](JsonOut& out, const StopAsked& stop) {
      writeFoldingRanges(out, loaded, foldingLimit_, stop);
    });
  } else {
    answer(job.request, [&]() -> json {
      const json& context = member(job.params, "context");
      if (context.is_object() && context.contains("only") && context["only"].is_array() &&
          std::none_of(context["only"].begin(), context["only"].end(),
                       [](const json& kind) { return kind == "quickfix"; })) {
        return json::array();
      }
      const json& range = objectMember(job.params, "range");
      const FixRequest request{loaded.text(),
                               document->uri,
                               document->path,
                               document->category,
                               integerMember(objectMember(range, "start"), "line"),
                               integerMember(objectMember(range, "end"), "line")};
      return quickFixes(request, loaded.findings(), encoding_);
    });
  }
}

void Server::answer(const RequestHandle& request, const std::function<json()>& compute) {
  std::optional<json> response;
  try {
    response = resultResponse(request->id(), compute());
  } catch (const RpcError& error) {
    response = errorResponse(request->id(), error.code(), unicodeText(error.what()));
  } catch (const json::exception& error) {
    response = errorResponse(request->id(), ErrorCode::InvalidParams, unicodeText(error.what()));
  } catch (const std::bad_alloc&) {
    response = errorResponse(request->id(), ErrorCode::InternalError, "out of memory");
  }
  if (request->claim()) {
    send(*response);
  }
  forget(request);
}

// Writes the answer twice: once to count its bytes, which a cancellation
// may stop, then, unless it was cancelled meanwhile, to the output.
void Server::answerStreamed(const RequestHandle& request,
                            const std::function<void(JsonOut& out, const StopAsked& stop)>& write) {
  const StopAsked cancelled = [&] { return request->claimed(); };
  const StopAsked never = [] { return false; };
  std::size_t length = 0;
  try {
    {
      JsonOut counting([&](std::string_view piece) { length += piece.size(); });
      openResult(counting, request->id());
      write(counting, cancelled);
      closeResult(counting);
    }
    if (request->claim()) {
      writer_.sendPieces(length, [&](const std::function<void(std::string_view)>& put) {
        JsonOut out(put);
        openResult(out, request->id());
        write(out, never);
        closeResult(out);
      });
    }
  } catch (const std::bad_alloc&) {
    answerError(request, ErrorCode::InternalError, "out of memory");
  }
  forget(request);
}

void Server::answerError(const RequestHandle& request, ErrorCode code, std::string_view message) {
  if (request->claim()) {
    send(errorResponse(request->id(), code, message));
  }
  forget(request);
}

void Server::forget(const RequestHandle& request) {
  const std::scoped_lock guard(lock_);
  const auto found = requests_.find(jsonText(request->id()));
  if (found != requests_.end() && found->second == request) {
    requests_.erase(found);
  }
}

Position Server::positionOf(const json& params) {
  const json& position = objectMember(params, "position");
  return {integerMember(position, "line"), integerMember(position, "character")};
}

void Server::publish(const std::string& uri, std::optional<std::int64_t> version,
                     json diagnostics) {
  json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
  if (version) {
    params["version"] = *version;
  }
  send(notification("textDocument/publishDiagnostics", std::move(params)));
}

}  // namespace

int runServer(ByteInput& input, ByteOutput& messages, ByteOutput& log,
              const ServerOptions& options) {
  Server server(input, messages, log, options);
  return server.run();
}

}  // namespace dfn::lsp

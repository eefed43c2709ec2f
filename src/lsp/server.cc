#include "lsp/server.h"

#include <algorithm>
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

#include "dfn/check.h"
#include "dfn/unicode_text.h"
#include "lsp/data_directory.h"
#include "lsp/diagnostics.h"
#include "lsp/document_findings.h"
#include "lsp/documents.h"
#include "lsp/features.h"
#include "lsp/file_diagnostics.h"
#include "lsp/file_system.h"
#include "lsp/outline.h"
#include "lsp/quick_fixes.h"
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

bool isRequestId(const json& id) { return id.is_number_integer() || id.is_string(); }

// The document a message is about, if it names one.
const std::string* documentUriOf(const json& message) {
  const auto params = message.find("params");
  if (params == message.end() || !params->is_object()) {
    return nullptr;
  }
  const auto document = params->find("textDocument");
  if (document == params->end() || !document->is_object()) {
    return nullptr;
  }
  const auto uri = document->find("uri");
  return uri != document->end() && uri->is_string() ? &uri->get_ref<const std::string&>() : nullptr;
}

bool isChangeOf(const json& message, const std::string& uri) {
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) {
    return false;
  }
  const auto& name = method->get_ref<const std::string&>();
  if (name != "textDocument/didChange" && name != "textDocument/didClose" &&
      name != "textDocument/didOpen") {
    return false;
  }
  const std::string* target = documentUriOf(message);
  return target != nullptr && *target == uri;
}

class Server {
 public:
  Server(ByteInput& input, ByteOutput& messages, ByteOutput& log, const ServerOptions& options)
      : reader_(input, options.bodyLimit), writer_(messages, log) {}

  int run();

 private:
  // Takes in what the input has ready; with `wait`, waits for one event first.
  void pump(bool wait);
  void take(const std::string& body);
  void cancel(const json& params);

  void handle(const json& message);
  void handleRequest(const json& id, const std::string& method, const json& params);
  void handleNotification(const std::string& method, const json& params);
  json answer(const std::string& method, const json& params);

  json initialize(const json& params);
  void startWorkspaceCheck();
  json hover(const json& params);
  json completion(const json& params);
  json documentSymbol(const json& params);
  json foldingRange(const json& params);
  json codeAction(const json& params);
  json executeCommand(const json& params);
  const Document& requestDocument(const json& params);
  static Position positionOf(const json& params);
  void progress(std::string_view kind, std::string_view message, int percentage);
  void didOpen(const json& params);
  void didChange(const json& params);
  void didSave(const json& params);
  void didClose(const json& params);
  void didChangeConfiguration(const json& params);
  // Takes the value of dfn.warnings; false when it is not one.
  bool takeWarningSetting(const json& value);

  Document& openDocument(const json& params);
  void publishPending();
  Findings findingsOf(Document& document, bool fromFile) const;
  void publish(const std::string& uri, std::optional<std::int64_t> version, json diagnostics);
  bool changeIsQueued(const std::string& uri) const;

  void send(const json& message) { writer_.send(jsonText(message)); }

  MessageReader reader_;
  MessageWriter writer_;
  std::deque<json> queue_;
  bool ended_ = false;

  bool initialized_ = false;
  bool shutdown_ = false;
  std::optional<int> exitStatus_;
  PositionEncoding encoding_ = PositionEncoding::Utf16;

  DocumentStore documents_;
  // Documents to check and publish, with whether to check the saved file.
  std::map<std::string, bool> pending_;

  std::optional<std::string> rootPath_;
  unsigned jobs_ = std::max(1U, std::thread::hardware_concurrency());
  bool progressSupported_ = false;
  int progressCount_ = 0;  // the workspace check's thread's own
  std::string progressToken_;
  WarningSet warnings_ = WarningSet::all();
  // Made by initialize, once the encoding is known.
  std::optional<FileDiagnostics> files_;
  // Last, so that it stops before the rest goes.
  std::unique_ptr<WorkspaceCheck> workspace_;
};

int Server::run() {
  for (;;) {
    if (writer_.broken()) {
      writer_.log("the output cannot be written; ending");
      return 1;
    }
    pump(false);
    if (queue_.empty()) {
      if (ended_) {
        writer_.log("the input ended before exit");
        return 1;
      }
      pump(true);
      continue;
    }
    const json message = std::move(queue_.front());
    queue_.pop_front();
    handle(message);
    if (exitStatus_) {
      return *exitStatus_;
    }
    publishPending();
  }
}

void Server::pump(bool wait) {
  while (!ended_) {
    MessageReader::Event event = reader_.next(wait);
    wait = false;
    switch (event.kind) {
      case MessageReader::Event::Kind::Message:
        take(event.body);
        break;
      case MessageReader::Event::Kind::Skipped:
        writer_.log("skipped " + event.reason);
        break;
      case MessageReader::Event::Kind::NothingYet:
        return;
      case MessageReader::Event::Kind::End:
        if (!event.reason.empty()) {
          writer_.log(event.reason);
        }
        ended_ = true;
        return;
    }
  }
}

void Server::take(const std::string& body) {
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    writer_.log("a message that is not JSON");
    send(errorResponse(nullptr, ErrorCode::ParseError, "Parse error: the message is not JSON"));
    return;
  }
  if (message.is_object()) {
    const auto method = message.find("method");
    if (method != message.end() && method->is_string() && *method == "$/cancelRequest") {
      cancel(message.value("params", json::object()));
      return;
    }
  }
  queue_.push_back(std::move(message));
}

void Server::cancel(const json& params) {
  if (!params.is_object() || !params.contains("id")) {
    writer_.log("$/cancelRequest without an id");
    return;
  }
  const json& id = params["id"];
  const auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const json& message) {
    return message.is_object() && message.contains("method") && message.contains("id") &&
           message["id"] == id;
  });
  if (queued == queue_.end()) {
    return;  // answered already, or never asked
  }
  queue_.erase(queued);
  send(errorResponse(id, ErrorCode::RequestCancelled, "Request cancelled"));
}

void Server::handle(const json& message) {
  if (!message.is_object()) {
    send(errorResponse(nullptr, ErrorCode::InvalidRequest, "Invalid request: not an object"));
    return;
  }
  const auto method = message.find("method");
  const auto id = message.find("id");
  const bool hasId = id != message.end();
  if (method == message.end()) {
    if (hasId && (message.contains("result") || message.contains("error"))) {
      return;  // a client's answer to one of the server's requests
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
  static const json kNoParams = json::object();
  const json& given = params == message.end() ? kNoParams : *params;
  const auto& name = method->get_ref<const std::string&>();
  if (hasId) {
    handleRequest(*id, name, given);
  } else {
    handleNotification(name, given);
  }
}

void Server::handleRequest(const json& id, const std::string& method, const json& params) {
  try {
    if (method != "initialize" && !initialized_) {
      throw RpcError(ErrorCode::ServerNotInitialized, "the server is not initialized");
    }
    if (shutdown_) {
      throw RpcError(ErrorCode::InvalidRequest, "the server is shutting down");
    }
    send(resultResponse(id, answer(method, params)));
  } catch (const RpcError& error) {
    send(errorResponse(id, error.code(), unicodeText(error.what())));
  } catch (const json::exception& error) {
    send(errorResponse(id, ErrorCode::InvalidParams, unicodeText(error.what())));
  } catch (const std::bad_alloc&) {
    send(errorResponse(id, ErrorCode::InternalError, "out of memory"));
  }
}

json Server::answer(const std::string& method, const json& params) {
  if (method == "initialize") {
    return initialize(params);
  }
  if (method == "shutdown") {
    shutdown_ = true;
    return nullptr;
  }
  if (method == "textDocument/hover") {
    return hover(params);
  }
  if (method == "textDocument/completion") {
    return completion(params);
  }
  if (method == "textDocument/documentSymbol") {
    return documentSymbol(params);
  }
  if (method == "textDocument/foldingRange") {
    return foldingRange(params);
  }
  if (method == "textDocument/codeAction") {
    return codeAction(params);
  }
  if (method == "workspace/executeCommand") {
    return executeCommand(params);
  }
  throw RpcError(ErrorCode::MethodNotFound, "Method not found: " + method);
}

void Server::handleNotification(const std::string& method, const json& params) {
  if (method == "exit") {
    if (!shutdown_) {
      writer_.log("exit without shutdown");
    }
    exitStatus_ = shutdown_ ? 0 : 1;
    workspace_.reset();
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
      return;
    }
    if (method == "textDocument/didOpen") {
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
      {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
      {"executeCommandProvider", {{"commands", {"dfn.checkDataDirectory"}}}},
  };
  return {{"capabilities", std::move(capabilities)},
          {"serverInfo", {{"name", "dfnls"}, {"version", DFN_VERSION}}}};
}

Document& Server::openDocument(const json& params) {
  const std::string& uri = stringMember(objectMember(params, "textDocument"), "uri");
  Document* document = documents_.find(uri);
  if (document == nullptr) {
    throw RpcError(ErrorCode::InvalidParams, "the document is not open: " + unicodeText(uri));
  }
  return *document;
}

void Server::didOpen(const json& params) {
  const json& item = objectMember(params, "textDocument");
  const std::string& uri = stringMember(item, "uri");
  std::string languageId = item.value("languageId", "");
  const std::int64_t version = item.contains("version") ? integerMember(item, "version") : 0;
  Document& document =
      documents_.open(uri, std::move(languageId), version, stringMember(item, "text"));
  if (document.isFile) {
    const std::optional<DocumentPlace> place = placeOf(document.path);
    document.category = place ? place->category : -1;
    document.fileFindings = fileFindings(document.path, document.category, WarningSet::all());
  }
  pending_[uri] = false;
}

void Server::didChange(const json& params) {
  Document& document = openDocument(params);
  const json& changes = member(params, "contentChanges");
  if (!changes.is_array()) {
    throw RpcError(ErrorCode::InvalidParams, "contentChanges is not an array");
  }
  for (const json& change : changes) {
    const std::string& text = stringMember(change, "text");
    if (!change.contains("range")) {
      document.text = text;
      continue;
    }
    const json& range = objectMember(change, "range");
    const json& start = objectMember(range, "start");
    const json& end = objectMember(range, "end");
    applyChange(document.text,
                {{integerMember(start, "line"), integerMember(start, "character")},
                 {integerMember(end, "line"), integerMember(end, "character")}},
                text, encoding_);
  }
  const json& versioned = params["textDocument"];
  if (versioned.contains("version") && versioned["version"].is_number_integer()) {
    document.version = versioned["version"].get<std::int64_t>();
  }
  pending_[document.uri] = false;
}

void Server::didSave(const json& params) {
  const Document& document = openDocument(params);
  pending_[document.uri] = true;
  if (workspace_) {
    workspace_->request();
  }
}

void Server::didClose(const json& params) {
  const Document& document = openDocument(params);
  const std::string uri = document.uri;
  if (document.isFile) {
    files_->close(document.path);
  }
  documents_.close(uri);
  pending_.erase(uri);
  publish(uri, std::nullopt, json::array());
}

bool Server::changeIsQueued(const std::string& uri) const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [&](const json& message) { return isChangeOf(message, uri); });
}

void Server::publishPending() {
  while (!pending_.empty()) {
    auto next = pending_.begin();
    const std::string uri = next->first;
    const bool fromFile = next->second;
    pending_.erase(next);
    pump(false);
    if (changeIsQueued(uri)) {
      continue;  // the queued change publishes the newer text
    }
    Document* document = documents_.find(uri);
    if (document == nullptr) {
      continue;
    }
    Findings findings = findingsOf(*document, fromFile);
    pump(false);
    if (changeIsQueued(uri)) {
      continue;  // superseded while it was checked
    }
    if (document->isFile) {
      files_->publishOpen(document->path, uri, document->version, document->text,
                          std::move(findings), warnings_);
    } else {
      publish(uri, document->version, diagnosticsOf(findings, document->text, encoding_));
    }
  }
}

// Of a file: at save, all of it comes from its bytes; a UTF-16 file's always
// does (its text in the editor is nothing like what the server reads);
// else the editor's text is checked, and the byte warnings come from the
// bytes as they were at open or the last save. In a data directory that the
// workspace check covers, section-replaced comes from that check, which
// sees the whole category.
Findings Server::findingsOf(Document& document, bool fromFile) const {
  if (fromFile && document.isFile) {
    document.fileFindings = fileFindings(document.path, document.category, WarningSet::all());
  }
  Findings findings;
  const std::optional<Findings>& bytes = document.fileFindings;
  const bool utf16 = bytes && std::any_of(bytes->begin(), bytes->end(), [](const CheckError& f) {
                       return f.code() == FaultCode::Utf16;
                     });
  if (bytes && (fromFile || utf16)) {
    findings = *bytes;
  } else {
    findings = textFindings(document.text, document.path, document.category, warnings_);
    if (bytes) {
      findings = withByteWarnings(findings, *bytes);
    }
  }
  const bool coveredByWorkspace = workspace_ && document.category >= 0;
  std::erase_if(findings, [&](const CheckError& finding) {
    return finding.severity() == Severity::Warning &&
           (!warnings_.has(finding.code()) ||
            (coveredByWorkspace && finding.code() == FaultCode::SectionReplaced));
  });
  return findings;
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
  for (const auto& [uri, document] : documents_.all()) {
    pending_.try_emplace(uri, false);
  }
  if (workspace_) {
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
    progress(kind, message, percentage);
  };
  callbacks.log = [this](std::string_view line) { writer_.log(line); };
  workspace_ = std::make_unique<WorkspaceCheck>(*rootPath_, jobs_, warnings_, std::move(callbacks));
  workspace_->request();
}

void Server::progress(std::string_view kind, std::string_view message, int percentage) {
  if (!progressSupported_) {
    return;
  }
  json value = {{"kind", kind}};
  if (kind == "begin") {
    ++progressCount_;
    progressToken_ = "dfnls-check-" + std::to_string(progressCount_);
    send(request("dfnls-progress-" + std::to_string(progressCount_),
                 "window/workDoneProgress/create", {{"token", progressToken_}}));
    value["title"] = "Checking the data directory";
    value["cancellable"] = false;
  }
  if (!message.empty()) {
    value["message"] = unicodeText(message);
  }
  if (kind != "end") {
    value["percentage"] = percentage;
  }
  send(notification("$/progress", {{"token", progressToken_}, {"value", std::move(value)}}));
}

const Document& Server::requestDocument(const json& params) { return openDocument(params); }

Position Server::positionOf(const json& params) {
  const json& position = objectMember(params, "position");
  return {integerMember(position, "line"), integerMember(position, "character")};
}

json Server::hover(const json& params) {
  const Document& document = requestDocument(params);
  const Position at = positionOf(params);
  const DocumentCheck loaded = checkOutline(document.text, document.path, document.category, true);
  std::optional<KeptCopy> kept;
  if (workspace_ && document.category >= 0) {
    if (const std::optional<std::string> key = headerKeyAt(document.text, loaded, at, encoding_)) {
      kept = workspace_->keptCopy(document.category, *key);
    }
  }
  return hoverAt(document.text, loaded, at, document.category, kept, encoding_);
}

json Server::completion(const json& params) {
  const Document& document = requestDocument(params);
  return completionAt(document.text, positionOf(params), encoding_);
}

json Server::documentSymbol(const json& params) {
  const Document& document = requestDocument(params);
  return documentSymbols(document.text,
                         checkOutline(document.text, document.path, document.category, true),
                         encoding_);
}

json Server::foldingRange(const json& params) {
  const Document& document = requestDocument(params);
  return foldingRanges(document.text,
                       checkOutline(document.text, document.path, document.category, true));
}

json Server::codeAction(const json& params) {
  const Document& document = requestDocument(params);
  const json& context = member(params, "context");
  if (context.is_object() && context.contains("only") && context["only"].is_array() &&
      std::none_of(context["only"].begin(), context["only"].end(),
                   [](const json& kind) { return kind == "quickfix"; })) {
    return json::array();
  }
  const json& range = objectMember(params, "range");
  const FixRequest request{document.text,
                           document.uri,
                           document.path,
                           document.category,
                           integerMember(objectMember(range, "start"), "line"),
                           integerMember(objectMember(range, "end"), "line")};
  return quickFixes(
      request, textFindings(document.text, document.path, document.category, warnings_), encoding_);
}

json Server::executeCommand(const json& params) {
  const std::string& command = stringMember(params, "command");
  if (command != "dfn.checkDataDirectory") {
    throw RpcError(ErrorCode::InvalidParams, "unknown command: " + unicodeText(command));
  }
  if (!workspace_) {
    throw RpcError(ErrorCode::InvalidRequest, "the workspace folder is not a data directory");
  }
  workspace_->request();
  return nullptr;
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

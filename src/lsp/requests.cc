// Each method to its handler, and the handlers that keep the documents
// and the settings.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dfn/unicode_text.h"
#include "lsp/data_directory.h"
#include "lsp/documents.h"
#include "lsp/free_memory.h"
#include "lsp/message_fields.h"
#include "lsp/rpc.h"
#include "lsp/server_core.h"
#include "lsp/uri.h"
#include "lsp/warning_setting.h"
#include "lsp/workspace_check.h"

#ifndef DFN_VERSION
#define DFN_VERSION "0"
#endif

namespace dfn::lsp {

using nlohmann::json;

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
  CheckState& state = states_[uri];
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
  CheckState& state = states_[uri];
  state = CheckState{};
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

}  // namespace dfn::lsp

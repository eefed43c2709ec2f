#include "lsp/server.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "dfn/check.h"
#include "dfn/unicode_text.h"
#include "lsp/diagnostics.h"
#include "lsp/documents.h"
#include "lsp/rpc.h"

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

// The bytes of the file at `path`, if it can be read.
std::optional<std::string> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad()) {
    return std::nullopt;
  }
  return std::move(bytes).str();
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
  void didOpen(const json& params);
  void didChange(const json& params);
  void didSave(const json& params);
  void didClose(const json& params);

  Document& openDocument(const json& params);
  void publishPending();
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
  throw RpcError(ErrorCode::MethodNotFound, "Method not found: " + method);
}

void Server::handleNotification(const std::string& method, const json& params) {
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
  json capabilities = {
      {"positionEncoding", encoding_ == PositionEncoding::Utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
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
  documents_.open(uri, std::move(languageId), version, stringMember(item, "text"));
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
}

void Server::didClose(const json& params) {
  const std::string uri = openDocument(params).uri;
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
    const Document* document = documents_.find(uri);
    if (document == nullptr) {
      continue;
    }
    json diagnostics;
    std::optional<std::string> saved;
    if (fromFile && document->isFile) {
      saved = fileBytes(document->path);
    }
    if (saved && unicodeText(*saved) != *saved) {
      // What dfncheck says of the saved bytes, placed in the editor's text.
      CheckContext context;
      diagnostics = diagnosticsOf(checkFileAll(context, document->path), document->text, encoding_);
    } else {
      diagnostics = checkDocument(document->text, document->path, -1, encoding_);
    }
    pump(false);
    if (changeIsQueued(uri)) {
      continue;  // superseded while it was checked
    }
    publish(uri, document->version, std::move(diagnostics));
  }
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

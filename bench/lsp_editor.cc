#include "lsp_editor.h"

#include <stdexcept>

namespace dfn::bench {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPatience{300'000};  // a server that stalls this long has failed
constexpr milliseconds kCloseGrace{5'000};

constexpr const char* kInitializeParams =
    R"({"processId":null,"rootUri":null,"workspaceFolders":null,"capabilities":{)"
    R"("general":{"positionEncodings":["utf-16"]},)"
    R"("window":{"workDoneProgress":true},)"
    R"("textDocument":{"synchronization":{"didSave":true,"dynamicRegistration":false},)"
    R"("hover":{"contentFormat":["markdown","plaintext"]},)"
    R"("documentSymbol":{"hierarchicalDocumentSymbolSupport":true},)"
    R"("foldingRange":{"rangeLimit":5000,"lineFoldingOnly":true},)"
    R"("publishDiagnostics":{"versionSupport":true,"relatedInformation":true}}}})";

}  // namespace

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string documentParams(const std::string& uri) {
  return R"({"textDocument":{"uri":)" + jsonString(uri) + "}}";
}

std::string hoverParams(const std::string& uri, std::int64_t line) {
  return R"({"textDocument":{"uri":)" + jsonString(uri) + R"(},"position":{"line":)" +
         std::to_string(line) + R"(,"character":1}})";
}

Editor::Editor(const std::string& dfnls, const std::filesystem::path& errorLog)
    : server_(dfnls, errorLog.string()) {
  const std::size_t from = server_.mark();
  const std::int64_t id = request("initialize", kInitializeParams);
  server_.waitResponse(from, id, kPatience);
  notify("initialized", "{}");
}

std::int64_t Editor::request(const std::string& method, const std::string& params) {
  const std::int64_t id = nextId_++;
  sentAt_[id] = server_.send(requestBody(id, method, params));
  return id;
}

Clock::time_point Editor::notify(const std::string& method, const std::string& params) {
  return server_.send(notificationBody(method, params));
}

Received Editor::answer(std::int64_t id, std::size_t from) {
  return server_.waitResponse(from, id, kPatience);
}

void Editor::cancel(std::int64_t id) {
  notify("$/cancelRequest", R"({"id":)" + std::to_string(id) + "}");
}

void Editor::settle(const std::string& uri) {
  const std::size_t from = server_.mark();
  answer(request("textDocument/completion", R"({"textDocument":{"uri":)" + jsonString(uri) +
                                                R"(},"position":{"line":0,"character":0}})"),
         from);
}

std::pair<double, std::size_t> Editor::open(const std::string& uri, const std::string& text,
                                            std::int64_t version) {
  const std::string params = R"({"textDocument":{"uri":)" + jsonString(uri) +
                             R"(,"languageId":"dfn","version":)" + std::to_string(version) +
                             R"(,"text":)" + jsonString(text) + "}}";
  const std::size_t from = server_.mark();
  const Clock::time_point sent = notify("textDocument/didOpen", params);
  const Received published = waitDiagnostics(from, uri, version);
  return {millisecondsBetween(sent, published.at), published.diagnostics};
}

void Editor::close(const std::string& uri) {
  const std::size_t from = server_.mark();
  notify("textDocument/didClose", documentParams(uri));
  try {
    server_.waitFor(
        from,
        [&](const Received& r) {
          return r.method == "textDocument/publishDiagnostics" && r.uri == uri &&
                 !r.version.has_value();
        },
        kCloseGrace);
  } catch (const std::runtime_error&) {
    settle(uri);  // none came: at least the close has been read
  }
}

Clock::time_point Editor::insert(const std::string& uri, std::int64_t version, std::int64_t line,
                                 std::int64_t character, const std::string& text) {
  const std::string position =
      R"({"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(character) + "}";
  return notify("textDocument/didChange",
                R"({"textDocument":{"uri":)" + jsonString(uri) + R"(,"version":)" +
                    std::to_string(version) + R"(},"contentChanges":[{"range":{"start":)" +
                    position + R"(,"end":)" + position + R"(},"text":)" + jsonString(text) + "}]}");
}

Received Editor::waitDiagnostics(std::size_t from, const std::string& uri, std::int64_t version) {
  return server_.waitFor(
      from,
      [&](const Received& r) {
        return r.method == "textDocument/publishDiagnostics" && r.uri == uri &&
               r.version == version;
      },
      kPatience);
}

}  // namespace dfn::bench

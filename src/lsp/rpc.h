// JSON-RPC 2.0 pieces: error codes, the error a handler raises, responses;
// and the marshalling of the features' plain results (features.h) into the
// protocol's JSON, the long answers written piece by piece as they are made
// (no tree of the whole answer is built).
#ifndef DFN_LSP_RPC_H
#define DFN_LSP_RPC_H

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/features.h"

namespace dfn::lsp {

// The error codes JSON-RPC and the protocol define.
enum class ErrorCode : int {
  ParseError = -32700,
  InvalidRequest = -32600,
  MethodNotFound = -32601,
  InvalidParams = -32602,
  InternalError = -32603,
  ServerNotInitialized = -32002,
  RequestCancelled = -32800,
};

// Raised by a request's handler; answered as an error response. In a
// notification's handler it is logged.
class RpcError : public std::runtime_error {
 public:
  RpcError(ErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ErrorCode code() const { return code_; }

 private:
  ErrorCode code_;
};

nlohmann::json resultResponse(const nlohmann::json& id, nlohmann::json result);
nlohmann::json errorResponse(const nlohmann::json& id, ErrorCode code, std::string_view message);
nlohmann::json notification(std::string_view method, nlohmann::json params);
nlohmann::json request(const nlohmann::json& id, std::string_view method, nlohmann::json params);

// The JSON text of `message`; bytes that are not UTF-8 (there should be none)
// are replaced instead of raising.
std::string jsonText(const nlohmann::json& message);

// The member `name` of `object`; raises RpcError InvalidParams when `object`
// is not an object or has no such member.
const nlohmann::json& member(const nlohmann::json& object, const char* name);
// The same, which must be a string, an integer or an object.
const std::string& stringMember(const nlohmann::json& object, const char* name);
std::int64_t integerMember(const nlohmann::json& object, const char* name);
const nlohmann::json& objectMember(const nlohmann::json& object, const char* name);

// Writes JSON text piece by piece to `put`, gathered into pieces of about
// 64 KiB; what is left goes at flush() or destruction.
class JsonOut {
 public:
  using Put = std::function<void(std::string_view piece)>;
  explicit JsonOut(Put put) : put_(std::move(put)) {}
  ~JsonOut() { flush(); }
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;
  JsonOut(JsonOut&&) = delete;
  JsonOut& operator=(JsonOut&&) = delete;

  // JSON text as it is.
  JsonOut& raw(std::string_view text);
  // A JSON string of the UTF-8 `text`.
  JsonOut& string(std::string_view text);
  JsonOut& number(std::int64_t value);
  void flush();

 private:
  Put put_;
  std::string pending_;
};

// The start and the end of a response of `id` whose result comes between.
void openResult(JsonOut& out, const nlohmann::json& id);
void closeResult(JsonOut& out);

// The answers. Those that write stop early, leaving the text unfinished,
// once `stop` says true (asked at each section).
using StopAsked = std::function<bool()>;
void writeDocumentSymbols(JsonOut& out, const CheckedDocument& checked, PositionEncoding encoding,
                          const StopAsked& stop);
void writeFoldingRanges(JsonOut& out, const CheckedDocument& checked, std::size_t limit,
                        const StopAsked& stop);
// SymbolInformation of each section of `sections` that `query` matches.
void writeWorkspaceSymbols(JsonOut& out, const std::vector<WorkspaceSection>& sections,
                           std::string_view query, const StopAsked& stop);
nlohmann::json hoverJson(const std::optional<std::string>& markdown);
nlohmann::json completionJson(std::span<const TagName> names);

}  // namespace dfn::lsp

#endif  // DFN_LSP_RPC_H

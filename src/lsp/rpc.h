// JSON-RPC 2.0 pieces: error codes, the error a handler raises, responses
// (whole, or the frame of one whose result is written piece by piece), and
// the reading of the members of parameters.
#ifndef DFN_LSP_RPC_H
#define DFN_LSP_RPC_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lsp/json_out.h"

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

// The start and the end of a response of `id` whose result comes between.
void openResult(JsonOut& out, const nlohmann::json& id);
void closeResult(JsonOut& out);

}  // namespace dfn::lsp

#endif  // DFN_LSP_RPC_H

#include "lsp/rpc.h"

#include <utility>

namespace dfn::lsp {

nlohmann::json resultResponse(const nlohmann::json& id, nlohmann::json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

// A null `id` stands for a message whose own id could not be read; callers pass nullptr then.
nlohmann::json errorResponse(const nlohmann::json& id, ErrorCode code, std::string_view message) {
  return {{"jsonrpc", "2.0"},
          {"id", id},
          {"error", {{"code", static_cast<int>(code)}, {"message", message}}}};
}

nlohmann::json notification(std::string_view method, nlohmann::json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

nlohmann::json request(const nlohmann::json& id, std::string_view method, nlohmann::json params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

std::string jsonText(const nlohmann::json& message) {
  // -1 keeps the text on one line, and `false` leaves non-ASCII characters as UTF-8 instead of
  // escaping them.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const nlohmann::json& member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) {
    throw RpcError(ErrorCode::InvalidParams, std::string("expected an object holding ") + name);
  }
  const auto found = object.find(name);
  if (found == object.end()) {
    throw RpcError(ErrorCode::InvalidParams, std::string("missing ") + name);
  }
  // A reference into `object`, not a copy, so it lasts only as long as `object` does.
  return *found;
}

const std::string& stringMember(const nlohmann::json& object, const char* name) {
  const nlohmann::json& value = member(object, name);
  if (!value.is_string()) {
    throw RpcError(ErrorCode::InvalidParams, std::string(name) + " is not a string");
  }
  return value.get_ref<const std::string&>();
}

std::int64_t integerMember(const nlohmann::json& object, const char* name) {
  const nlohmann::json& value = member(object, name);
  // 1.0 is refused: a number written with a fraction is stored as a float.
  if (!value.is_number_integer()) {
    throw RpcError(ErrorCode::InvalidParams, std::string(name) + " is not an integer");
  }
  return value.get<std::int64_t>();
}

const nlohmann::json& objectMember(const nlohmann::json& object, const char* name) {
  const nlohmann::json& value = member(object, name);
  if (!value.is_object()) {
    throw RpcError(ErrorCode::InvalidParams, std::string(name) + " is not an object");
  }
  return value;
}

void openResult(JsonOut& out, const nlohmann::json& id) {
  out.raw(R"({"jsonrpc":"2.0","id":)").raw(jsonText(id)).raw(R"(,"result":)");
}

void closeResult(JsonOut& out) { out.raw("}"); }

}  // namespace dfn::lsp

#include "lsp/message_fields.h"

namespace dfn::lsp {

using nlohmann::json;

bool isRequestId(const json& id) { return id.is_number_integer() || id.is_string(); }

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

const std::string* documentUriOf(const json& message) {
  const auto params = message.find("params");
  return params == message.end() ? nullptr : documentUriIn(*params);
}

bool isChangeMethod(const std::string& name) {
  return name == "textDocument/didChange" || name == "textDocument/didClose" ||
         name == "textDocument/didOpen";
}

const std::string* methodOf(const json& message) {
  if (!message.is_object()) {
    return nullptr;
  }
  const auto method = message.find("method");
  return method != message.end() && method->is_string() ? &method->get_ref<const std::string&>()
                                                        : nullptr;
}

}  // namespace dfn::lsp

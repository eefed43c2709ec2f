// What the server reads of a message before it is handled: its method,
// whether its id is one a request may have, and the document it is about.
// Nothing raises.
#ifndef DFN_LSP_MESSAGE_FIELDS_H
#define DFN_LSP_MESSAGE_FIELDS_H

#include <nlohmann/json.hpp>
#include <string>

namespace dfn::lsp {

// True for the ids JSON-RPC allows a request: an integer or a string.
bool isRequestId(const nlohmann::json& id);
// The document that the parameters of a message are about, if they name one.
const std::string* documentUriIn(const nlohmann::json& params);
// The document a message is about, if it names one.
const std::string* documentUriOf(const nlohmann::json& message);
// True for didOpen, didChange and didClose: the notifications that change a
// document's text.
bool isChangeMethod(const std::string& name);
// The method of a message, if it has one that is a string.
const std::string* methodOf(const nlohmann::json& message);

}  // namespace dfn::lsp

#endif  // DFN_LSP_MESSAGE_FIELDS_H

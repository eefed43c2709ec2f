// What the reading thread looks at in a message before it is handled.
#include "lsp/message_fields.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace dfn::lsp {
namespace {

using nlohmann::json;

std::optional<std::string> held(const std::string* text) {
  return text == nullptr ? std::nullopt : std::optional<std::string>(*text);
}

struct FieldsCase {
  json message;
  std::optional<std::string> method;
  std::optional<std::string> uri;
};

TEST(MessageFields, MethodAndDocumentAreReadOnlyWhenTheyAreStrings) {
  const std::vector<FieldsCase> cases = {
      {{{"method", "textDocument/hover"}, {"params", {{"textDocument", {{"uri", "untitled:a"}}}}}},
       "textDocument/hover",
       "untitled:a"},
      {{{"method", "shutdown"}}, "shutdown", std::nullopt},
      {{{"method", 3}, {"params", {{"textDocument", {{"uri", 4}}}}}}, std::nullopt, std::nullopt},
      {{{"method", "x"}, {"params", {{"textDocument", "untitled:a"}}}}, "x", std::nullopt},
      {{{"method", "x"}, {"params", json::array()}}, "x", std::nullopt},
      {json::array({1, 2}), std::nullopt, std::nullopt},
  };
  for (const FieldsCase& c : cases) {
    EXPECT_EQ(held(methodOf(c.message)), c.method) << c.message.dump();
    if (c.message.is_object()) {
      EXPECT_EQ(held(documentUriOf(c.message)), c.uri) << c.message.dump();
    }
  }
}

TEST(MessageFields, RequestIdsAreIntegersOrStrings) {
  EXPECT_TRUE(isRequestId(7));
  EXPECT_TRUE(isRequestId("7"));
  EXPECT_FALSE(isRequestId(7.5));
  EXPECT_FALSE(isRequestId(nullptr));
  EXPECT_FALSE(isRequestId(json::array()));
}

TEST(MessageFields, TheChangesAreOpenChangeAndClose) {
  for (const char* method :
       {"textDocument/didOpen", "textDocument/didChange", "textDocument/didClose"}) {
    EXPECT_TRUE(isChangeMethod(method)) << method;
  }
  for (const char* method : {"textDocument/didSave", "textDocument/hover", "didChange"}) {
    EXPECT_FALSE(isChangeMethod(method)) << method;
  }
}

}  // namespace
}  // namespace dfn::lsp

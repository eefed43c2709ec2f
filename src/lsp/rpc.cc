#include "lsp/rpc.h"

#include <utility>

#include "dfn/categories.h"
#include "dfn/unicode_text.h"
#include "lsp/uri.h"

namespace dfn::lsp {

nlohmann::json resultResponse(const nlohmann::json& id, nlohmann::json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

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

}  // namespace dfn::lsp

namespace dfn::lsp {
namespace {

constexpr std::size_t kPieceSize = std::size_t{64} << 10U;
constexpr int kSymbolNamespace = 3;
constexpr int kSymbolField = 8;
constexpr int kCompletionProperty = 10;

void writePosition(JsonOut& out, std::int64_t line, std::int64_t character) {
  out.raw("{\"line\":").number(line).raw(",\"character\":").number(character).raw("}");
}

void writeRange(JsonOut& out, const LineSpan& span) {
  out.raw("{\"start\":");
  writePosition(out, span.first, 0);
  out.raw(",\"end\":");
  writePosition(out, span.last, span.lastEnd);
  out.raw("}");
}

void writeSymbol(JsonOut& out, const OutlineSymbol& symbol, int kind) {
  out.raw("{\"name\":").string(symbol.name).raw(",\"detail\":").string(symbol.detail);
  out.raw(",\"kind\":").number(kind).raw(",\"range\":");
  writeRange(out, symbol.range);
  out.raw(",\"selectionRange\":");
  writeRange(out, symbol.selection);
}

}  // namespace

JsonOut& JsonOut::raw(std::string_view text) {
  pending_.append(text);
  if (pending_.size() >= kPieceSize) {
    flush();
  }
  return *this;
}

JsonOut& JsonOut::string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  pending_.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        pending_.append("\\\"");
        break;
      case '\\':
        pending_.append("\\\\");
        break;
      case '\n':
        pending_.append("\\n");
        break;
      case '\r':
        pending_.append("\\r");
        break;
      case '\t':
        pending_.append("\\t");
        break;
      default:
        if (byte < 0x20) {
          pending_.append("\\u00");
          pending_.push_back(kHex[byte >> 4U]);
          pending_.push_back(kHex[byte & 0xFU]);
        } else {
          pending_.push_back(c);
        }
    }
  }
  return raw("\"");
}

JsonOut& JsonOut::number(std::int64_t value) { return raw(std::to_string(value)); }

void JsonOut::flush() {
  if (!pending_.empty()) {
    put_(pending_);
    pending_.clear();
  }
}

void openResult(JsonOut& out, const nlohmann::json& id) {
  out.raw(R"({"jsonrpc":"2.0","id":)").raw(jsonText(id)).raw(R"(,"result":)");
}

void closeResult(JsonOut& out) { out.raw("}"); }

void writeDocumentSymbols(JsonOut& out, const CheckedDocument& checked, PositionEncoding encoding,
                          const StopAsked& stop) {
  out.raw("[");
  bool first = true;
  visitOutline(checked, encoding, [&](const OutlineSection& section) {
    if (stop()) {
      return false;
    }
    out.raw(first ? "" : ",");
    first = false;
    writeSymbol(out, section.symbol, kSymbolNamespace);
    out.raw(",\"children\":[");
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
      out.raw(i == 0 ? "" : ",");
      writeSymbol(out, section.entries[i], kSymbolField);
      out.raw("}");
    }
    out.raw("]}");
    return true;
  });
  out.raw("]");
}

void writeFoldingRanges(JsonOut& out, const CheckedDocument& checked, std::size_t limit,
                        const StopAsked& stop) {
  out.raw("[");
  std::size_t count = 0;
  visitFolding(checked, limit, [&](const FoldingSpan& span) {
    if (count % 256 == 0 && stop()) {
      return false;
    }
    out.raw(count++ == 0 ? "" : ",");
    out.raw(R"({"startLine":)").number(span.startLine).raw(R"(,"endLine":)").number(span.endLine);
    out.raw(R"(,"kind":"region"})");
    return true;
  });
  out.raw("]");
}

void writeWorkspaceSymbols(JsonOut& out, const std::vector<WorkspaceSection>& sections,
                           std::string_view query, const StopAsked& stop) {
  out.raw("[");
  bool first = true;
  std::string uri;
  for (const WorkspaceSection& section : sections) {
    if (stop()) {
      break;
    }
    if (!matchesSymbolQuery(section.header, query)) {
      continue;
    }
    out.raw(first ? "{\"name\":" : ",{\"name\":");
    first = false;
    out.string(unicodeText(section.header.empty() ? "[]" : section.header));
    out.raw(R"(,"kind":)").number(kSymbolNamespace).raw(R"(,"location":{"uri":)");
    out.string(uriOfPath(section.path)).raw(R"(,"range":{"start":)");
    writePosition(out, section.headerLine, 0);
    out.raw(",\"end\":");
    writePosition(out, section.endLine + 1, 0);
    out.raw("}}");
    if (section.category >= 0 && section.category < kCategoryCount) {
      out.raw(",\"containerName\":")
          .string(categories()[static_cast<std::size_t>(section.category)].folder);
    }
    out.raw("}");
  }
  out.raw("]");
}

nlohmann::json hoverJson(const std::optional<std::string>& markdown) {
  if (!markdown) {
    return nullptr;
  }
  return {{"contents", {{"kind", "markdown"}, {"value", *markdown}}}};
}

nlohmann::json completionJson(std::span<const TagName> names) {
  nlohmann::json items = nlohmann::json::array();
  for (const TagName& tag : names) {
    items.push_back({{"label", tag.name},
                     {"kind", kCompletionProperty},
                     {"detail", "tag " + std::to_string(tag.id)}});
  }
  return items;
}

}  // namespace dfn::lsp

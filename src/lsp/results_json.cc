#include "lsp/results_json.h"

#include <string>

#include "dfn/categories.h"
#include "dfn/unicode_text.h"
#include "lsp/uri.h"

namespace dfn::lsp {
namespace {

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

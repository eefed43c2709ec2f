/*
 * Answers the editor's hover, completion, symbol and folding requests from a document's text and
 * its checked outline. Two ways of counting lines meet here: the outline counts at LF alone, while
 * the protocol also ends a line at a lone CR. Requests come in through checkerLineOf() and are
 * compared with outline lines; outline lines go out through protocolLineOf(). The outline must
 * come from the same text, since its line numbers are looked up in an index built afresh in the
 * function that needs it.
 */
#include "lsp/features.h"

#include <algorithm>

#include "dfn/categories.h"
#include "dfn/tags.h"
#include "dfn/unicode_text.h"
#include "lsp/diagnostics.h"

namespace dfn::lsp {
namespace {

using nlohmann::json;

// These are the protocol's own numbers for symbol and completion kinds.
constexpr int kSymbolNamespace = 3;
constexpr int kSymbolField = 8;
constexpr int kCompletionProperty = 10;

// The checker's line (at LF alone) that holds the protocol line `line`.
std::int64_t checkerLineOf(std::string_view text, const LineIndex& index, const Position& at,
                           PositionEncoding encoding) {
  // A position outside the text gives -1 instead of being clamped to the last line.
  if (at.line < 0 || static_cast<std::uint64_t>(at.line) >= index.lineCount()) {
    return -1;
  }
  if (!index.hasLoneCarriageReturn()) {
    return at.line;
  }
  const std::size_t offset = index.offsetOf(at, encoding);
  return static_cast<std::int64_t>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::string ruleName(int category) {
  std::string name;
  switch (categoryRule(category)) {
    case CategoryRule::Item:
      name = "item rule";
      break;
    case CategoryRule::Keyword:
      name = "keyword rule";
      break;
    case CategoryRule::Plain:
      name = "plain rule";
      break;
  }
  if (category >= 0 && category < kCategoryCount) {
    const Category& row = categories()[static_cast<std::size_t>(category)];
    name += " (category " + std::to_string(category) + ", " + std::string(row.folder) + ")";
  } else {
    name += " (no category)";
  }
  return name;
}

std::string jsonString(std::string_view bytes) {
  // The replace handler puts a substitute character for invalid UTF-8, where dump() would
  // otherwise throw.
  return json(unicodeText(bytes)).dump(-1, ' ', false, json::error_handler_t::replace);
}

json markdown(std::string text) { return {{"kind", "markdown"}, {"value", std::move(text)}}; }

std::string entryHover(const OutlineEntry& entry, int category) {
  std::string text;
  if (entry.tagId >= 0) {
    text = "**" + unicodeText(entry.upperKey) + "**: tag " + std::to_string(entry.tagId);
  } else {
    text = "`" + unicodeText(entry.key) + "` is not in the dictionary (tag -1)";
  }
  text += "\n\n" + ruleName(category) + "\n\n```json\n";
  // The object is put together by hand, which keeps the fields in this order; a json object would
  // sort them by name.
  text += "{\"tagId\":" + std::to_string(entry.tagId) +
          ",\"tagText\":" + jsonString(entry.tagText) +
          ",\"convertedText\":" + jsonString(entry.convertedText) +
          ",\"convertedNumber\":" + std::to_string(entry.convertedNumber) + "}\n```";
  return text;
}

}  // namespace

std::int64_t protocolLineOf(std::string_view text, const LineIndex& index, std::int64_t line) {
  if (!index.hasLoneCarriageReturn()) {
    return line;
  }
  return static_cast<std::int64_t>(
      index.lineOf(offsetOfFeedLine(text, static_cast<std::size_t>(line))));
}

json hoverAt(std::string_view text, const DocumentCheck& loaded, const Position& position,
             int category, const std::optional<KeptCopy>& kept, PositionEncoding encoding) {
  const LineIndex index(text);
  const std::int64_t line = checkerLineOf(text, index, position, encoding);
  for (const OutlineSection& section : loaded.sections) {
    // The header is tested before the body, because the bounds below count only lines strictly
    // between startLine and endLine as inside.
    if (section.headerLine == line) {
      std::string value = "Filed under `" + unicodeText(section.key) + "`";
      if (kept) {
        value += "\n\nThe copy kept is the one at line " + std::to_string(kept->headerLine) +
                 " of " + unicodeText(kept->path);
      }
      return {{"contents", markdown(std::move(value))}};
    }
    if (line <= section.startLine || line >= section.endLine) {
      continue;
    }
    const auto entry = std::find_if(section.entries.begin(), section.entries.end(),
                                    [&](const OutlineEntry& e) { return e.line == line; });
    if (entry != section.entries.end()) {
      return {{"contents", markdown(entryHover(*entry, category))}};
    }
  }
  // Becomes a JSON null, meaning there is nothing to show: the line is no header and holds no
  // entry.
  return nullptr;
}

std::optional<std::string> headerKeyAt(std::string_view text, const DocumentCheck& loaded,
                                       const Position& position, PositionEncoding encoding) {
  const LineIndex index(text);
  const std::int64_t line = checkerLineOf(text, index, position, encoding);
  for (const OutlineSection& section : loaded.sections) {
    if (section.headerLine == line) {
      return section.key;
    }
  }
  return std::nullopt;
}

json completionAt(std::string_view text, const Position& position, PositionEncoding encoding) {
  const LineIndex index(text);
  json items = json::array();
  if (position.line < 0 || static_cast<std::uint64_t>(position.line) >= index.lineCount()) {
    return items;
  }
  const std::string_view line = index.line(static_cast<std::size_t>(position.line));
  // Only the text left of the cursor decides. The character counts units of the encoding, so it is
  // turned into bytes before cutting.
  std::string_view before = line.substr(0, bytesOfUnits(line, position.character, encoding));
  while (!before.empty() && (before.front() == ' ' || before.front() == '\t')) {
    before.remove_prefix(1);
  }
  // Tags are offered only where a key can be typed. After "  Na" the list is given; after "Name="
  // the cursor is in the value, and a line starting with a bracket, brace or slash holds no key.
  if (before.find('=') != std::string_view::npos ||
      (!before.empty() && (before.front() == '[' || before.front() == '{' ||
                           before.front() == '}' || before.front() == '/'))) {
    return items;
  }
  // The list isn't narrowed by what has been typed so far; that is left to the client.
  for (const TagName& tag : tagNames()) {
    items.push_back({{"label", tag.name},
                     {"kind", kCompletionProperty},
                     {"detail", "tag " + std::to_string(tag.id)}});
  }
  return items;
}

json documentSymbols(std::string_view text, const DocumentCheck& loaded,
                     PositionEncoding encoding) {
  const LineIndex index(text);
  // Covers whole lines, from the start of the first to the end of the last, whose length is
  // counted in units of the encoding, not in bytes.
  const auto lineRange = [&](std::int64_t from, std::int64_t to) {
    const std::int64_t first = protocolLineOf(text, index, from);
    const std::int64_t last = protocolLineOf(text, index, to);
    const std::string_view lastText = index.line(static_cast<std::size_t>(last));
    return json{{"start", positionJson({first, 0})},
                {"end", positionJson({last, unitsOf(lastText, encoding)})}};
  };
  json symbols = json::array();
  for (const OutlineSection& section : loaded.sections) {
    json children = json::array();
    for (const OutlineEntry& entry : section.entries) {
      std::string name = unicodeText(entry.key);
      if (name.empty()) {
        name = "(empty key)";
      } else if (isBlankKey(entry.key)) {
        name = "(blank key)";
      }
      const json range = lineRange(entry.line, entry.line);
      children.push_back({{"name", std::move(name)},
                          {"detail", unicodeText(entry.value)},
                          {"kind", kSymbolField},
                          {"range", range},
                          {"selectionRange", range}});
    }
    std::string name = unicodeText(section.header);
    // The range takes in the whole section, while the selection is its header line alone; the
    // protocol requires the selection to lie within the range.
    symbols.push_back({{"name", name.empty() ? "[]" : name},
                       {"detail", unicodeText(section.key)},
                       {"kind", kSymbolNamespace},
                       {"range", lineRange(section.headerLine, section.endLine)},
                       {"selectionRange", lineRange(section.headerLine, section.headerLine)},
                       {"children", std::move(children)}});
  }
  return symbols;
}

json foldingRanges(std::string_view text, const DocumentCheck& loaded) {
  const LineIndex index(text);
  json ranges = json::array();
  for (const OutlineSection& section : loaded.sections) {
    // Without character offsets the client folds whole lines, leaving the header line visible.
    ranges.push_back({{"startLine", protocolLineOf(text, index, section.headerLine)},
                      {"endLine", protocolLineOf(text, index, section.endLine)},
                      {"kind", "region"}});
  }
  return ranges;
}

}  // namespace dfn::lsp

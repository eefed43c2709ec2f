#include "lsp/features.h"

#include <algorithm>

#include "dfn/categories.h"
#include "dfn/query.h"
#include "dfn/unicode_text.h"

namespace dfn::lsp {
namespace {

// The checker's line (at LF alone) that holds the protocol line of `at`;
// -1 past the text.
std::int64_t checkerLineOf(const CheckedDocument& checked, const Position& at,
                           PositionEncoding encoding) {
  const LineIndex& index = checked.index();
  if (at.line < 0 || static_cast<std::uint64_t>(at.line) >= index.lineCount()) {
    return -1;
  }
  if (!index.hasLoneCarriageReturn()) {
    return at.line;
  }
  const std::string_view text = checked.text();
  const std::size_t offset = index.offsetOf(at, encoding);
  return static_cast<std::int64_t>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The index of the section whose lines, header to "}", hold the checker's
// line `line`. Sections are filed at their "}", so in the order of their
// lines.
std::optional<std::size_t> sectionAt(const CheckedDocument& checked, std::int64_t line) {
  const auto at = std::lower_bound(
      checked.sections().begin(), checked.sections().end(), line,
      [](const CheckedSection& section, std::int64_t value) { return section.endLine < value; });
  if (at == checked.sections().end() || at->headerLine > line) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(at - checked.sections().begin());
}

std::optional<KeyValue> entryAt(const DataSection& section, std::int64_t line) {
  const EntryRange entries = entriesOf(section);
  const auto at = std::lower_bound(
      entries.begin(), entries.end(), line,
      [](const KeyValue& entry, std::int64_t value) { return entry.lineNumber < value; });
  if (at == entries.end() || (*at).lineNumber != line) {
    return std::nullopt;
  }
  return *at;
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

// A JSON string of `bytes`, for the fields shown as dfndump writes them.
std::string jsonString(std::string_view bytes) {
  const std::string text = unicodeText(bytes);
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += kHex[byte >> 4U];
      quoted += kHex[byte & 0xFU];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string entryHover(const KeyValue& entry, int category) {
  std::string text;
  if (entry.tagId >= 0) {
    text = "**" + unicodeText(entry.upperKey) + "**: tag " + std::to_string(entry.tagId);
  } else {
    text = "`" + unicodeText(entry.key) + "` is not in the dictionary (tag -1)";
  }
  text += "\n\n" + ruleName(category) + "\n\n```json\n";
  text += "{\"tagId\":" + std::to_string(entry.tagId) +
          ",\"tagText\":" + jsonString(entry.tagText) +
          ",\"convertedText\":" + jsonString(entry.convertedText) +
          ",\"convertedNumber\":" + std::to_string(entry.convertedNumber) + "}\n```";
  return text;
}

LineSpan lineSpan(const CheckedDocument& checked, std::int64_t from, std::int64_t to,
                  PositionEncoding encoding) {
  const std::int64_t first = protocolLineOf(checked.text(), checked.index(), from);
  const std::int64_t last = protocolLineOf(checked.text(), checked.index(), to);
  return {first, last, unitsOf(checked.index().line(static_cast<std::size_t>(last)), encoding)};
}

std::string entryName(std::string_view key) {
  if (key.empty()) {
    return "(empty key)";
  }
  if (isBlankKey(key)) {
    return "(blank key)";
  }
  return unicodeText(key);
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::int64_t protocolLineOf(std::string_view text, const LineIndex& index, std::int64_t line) {
  if (!index.hasLoneCarriageReturn()) {
    return line;
  }
  return static_cast<std::int64_t>(
      index.lineOf(offsetOfFeedLine(text, static_cast<std::size_t>(line))));
}

std::optional<std::string> hoverText(const CheckedDocument& checked, const Position& position,
                                     const std::optional<KeptCopy>& kept,
                                     PositionEncoding encoding) {
  const std::int64_t line = checkerLineOf(checked, position, encoding);
  const std::optional<std::size_t> at = sectionAt(checked, line);
  if (!at) {
    return std::nullopt;
  }
  const CheckedSection& section = checked.sections()[*at];
  if (section.headerLine == line) {
    std::string value = "Filed under `" + unicodeText(storeKeyOf(section.header)) + "`";
    if (kept) {
      value += "\n\nThe copy kept is the one at line " + std::to_string(kept->headerLine) + " of " +
               unicodeText(kept->path);
    }
    return value;
  }
  if (line <= section.startLine || line >= section.endLine || section.entryCount == 0) {
    return std::nullopt;
  }
  const LoadedSections loaded = loadSections(checked, *at, *at);
  if (loaded.sections.empty()) {
    return std::nullopt;
  }
  const std::optional<KeyValue> entry = entryAt(*loaded.sections.front(), line - loaded.lineOffset);
  if (!entry) {
    return std::nullopt;
  }
  return entryHover(*entry, checked.category());
}

std::optional<std::string> headerKeyAt(const CheckedDocument& checked, const Position& position,
                                       PositionEncoding encoding) {
  const std::int64_t line = checkerLineOf(checked, position, encoding);
  const std::optional<std::size_t> at = sectionAt(checked, line);
  if (!at || checked.sections()[*at].headerLine != line) {
    return std::nullopt;
  }
  return storeKeyOf(checked.sections()[*at].header);
}

std::span<const TagName> completionAt(const CheckedDocument& checked, const Position& position,
                                      PositionEncoding encoding) {
  const LineIndex& index = checked.index();
  if (position.line < 0 || static_cast<std::uint64_t>(position.line) >= index.lineCount()) {
    return {};
  }
  const std::string_view line = index.line(static_cast<std::size_t>(position.line));
  std::string_view before = line.substr(0, bytesOfUnits(line, position.character, encoding));
  while (!before.empty() && (before.front() == ' ' || before.front() == '\t')) {
    before.remove_prefix(1);
  }
  if (before.find('=') != std::string_view::npos ||
      (!before.empty() && (before.front() == '[' || before.front() == '{' ||
                           before.front() == '}' || before.front() == '/'))) {
    return {};
  }
  return tagNames();
}

void visitOutline(const CheckedDocument& checked, PositionEncoding encoding,
                  const std::function<bool(const OutlineSection&)>& visit) {
  // The sections listed with their entries come first. They are loaded a
  // batch at a time, so that the copies of their entries stay few.
  constexpr std::size_t kSectionsLoadedAtOnce = 256;
  std::size_t withEntries = 0;
  for (std::size_t entries = 0; withEntries < checked.sections().size(); ++withEntries) {
    entries += checked.sections()[withEntries].entryCount;
    if (entries > kOutlineEntryBound) {
      break;
    }
  }
  LoadedSections loaded;
  std::size_t loadedFrom = 0;
  OutlineSection item;
  for (std::size_t i = 0; i < checked.sections().size(); ++i) {
    const CheckedSection& section = checked.sections()[i];
    const std::string header = unicodeText(section.header);
    item.symbol = {header.empty() ? "[]" : header, unicodeText(storeKeyOf(section.header)),
                   lineSpan(checked, section.headerLine, section.endLine, encoding),
                   lineSpan(checked, section.headerLine, section.headerLine, encoding)};
    item.entries.clear();
    if (i < withEntries && i % kSectionsLoadedAtOnce == 0) {
      loaded = {};  // the batch before is freed before the next is loaded
      loaded = loadSections(checked, i, std::min(i + kSectionsLoadedAtOnce, withEntries) - 1);
      loadedFrom = i;
    }
    if (i < withEntries && i - loadedFrom < loaded.sections.size()) {
      for (const KeyValue& entry : entriesOf(*loaded.sections[i - loadedFrom])) {
        const std::int64_t line = entry.lineNumber + loaded.lineOffset;
        const LineSpan span = lineSpan(checked, line, line, encoding);
        item.entries.push_back({entryName(entry.key), unicodeText(entry.value), span, span});
      }
    }
    if (!visit(item)) {
      return;
    }
  }
}

void visitFolding(const CheckedDocument& checked, std::size_t limit,
                  const std::function<bool(const FoldingSpan&)>& visit) {
  std::size_t count = 0;
  for (const CheckedSection& section : checked.sections()) {
    if (count++ == limit) {
      return;
    }
    if (!visit({protocolLineOf(checked.text(), checked.index(), section.headerLine),
                protocolLineOf(checked.text(), checked.index(), section.endLine)})) {
      return;
    }
  }
}

bool matchesSymbolQuery(std::string_view name, std::string_view query) {
  std::size_t next = 0;
  for (const char c : name) {
    if (next < query.size() && lowerAscii(c) == lowerAscii(query[next])) {
      ++next;
    }
  }
  return next == query.size();
}

}  // namespace dfn::lsp

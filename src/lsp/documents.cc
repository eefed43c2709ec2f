#include "lsp/documents.h"

#include <algorithm>
#include <utility>

#include "lsp/uri.h"

namespace dfn::lsp {

void applyChange(std::string& text, const Range& range, std::string_view replacement,
                 PositionEncoding encoding) {
  const LineIndex index(text);
  const std::size_t start = index.offsetOf(range.start, encoding);
  // Both offsets are taken from the index of the old text before it changes; an end before the
  // start is raised to it, so the subtraction below can't wrap.
  const std::size_t end = std::max(start, index.offsetOf(range.end, encoding));
  text.replace(start, end - start, replacement);
}

void applyChange(Document& document, const Range& range, std::string_view replacement,
                 PositionEncoding encoding) {
  const std::size_t start = document.lines.offsetOf(range.start, encoding);
  const std::size_t end = std::max(start, document.lines.offsetOf(range.end, encoding));
  document.lines.replace(document.text, start, end - start, replacement);
}

void replaceText(Document& document, std::string text) {
  document.text = std::move(text);
  document.lines = LineIndex(document.text);
}

Document& Document::operator=(const Document& other) {
  if (this != &other) {
    DocumentState::operator=(other);
    lines = other.lines;
    lines.rebind(text);
  }
  return *this;
}

Document& Document::operator=(Document&& other) noexcept {
  lines = std::move(other.lines);
  DocumentState::operator=(std::move(other));
  lines.rebind(text);
  return *this;
}

Document& DocumentStore::open(const std::string& uri, std::string languageId, std::int64_t version,
                              std::string text) {
  Document& document = documents_[uri];
  document.uri = uri;
  const std::optional<std::string> path = pathOfUri(uri);
  document.isFile = path.has_value();
  document.path = path.value_or(uri);
  document.languageId = std::move(languageId);
  document.version = version;
  replaceText(document, std::move(text));
  return document;
}

Document* DocumentStore::find(const std::string& uri) {
  const auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

const Document* DocumentStore::find(const std::string& uri) const {
  const auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

bool DocumentStore::close(const std::string& uri) { return documents_.erase(uri) > 0; }

bool DocumentStore::isOpenPath(const std::string& path) const {
  return std::any_of(documents_.begin(), documents_.end(), [&](const auto& entry) {
    // The path of a non-file document is its URI, so isFile is tested too.
    return entry.second.isFile && entry.second.path == path;
  });
}

}  // namespace dfn::lsp

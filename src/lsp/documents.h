// The documents the client has opened, with the text the editor holds.
//
// A document is known from its didOpen to its didClose, by its URI. Changes
// replace the whole text or a range of it, the range given in the
// negotiated position encoding (positions past a line's end mean its end,
// lines past the last one the end of the text). Nothing raises but
// std::bad_alloc.
#ifndef DFN_LSP_DOCUMENTS_H
#define DFN_LSP_DOCUMENTS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dfn/error.h"
#include "lsp/positions.h"

namespace dfn::lsp {

// What the store knows of a document but its line index.
struct DocumentState {
  std::string uri;
  std::string path;  // the file path of a file URI, else the URI itself
  bool isFile = false;
  std::string languageId;
  std::int64_t version = 0;
  std::string text;   // UTF-8
  int category = -1;  // of the data directory the document lies in, if any
  // What a check of the file's bytes found (every warning asked for), as
  // they were when it was opened or last saved; nothing when it has no
  // file that can be read.
  std::optional<std::vector<CheckError>> fileFindings;
};

// A document and the line index of its text. The text and the index change
// together, through applyChange(Document&, ...) and replaceText(); a copy
// or a moved document indexes its own text.
struct Document : DocumentState {
  LineIndex lines;

  Document() = default;
  Document(const Document& other) : DocumentState(other), lines(other.lines) { lines.rebind(text); }
  // Only the DocumentState part of `other` has moved when its index does.
  Document(Document&& other) noexcept
      : DocumentState(std::move(other)),
        lines(std::move(other.lines)) {  // NOLINT(bugprone-use-after-move)
    lines.rebind(text);
  }
  Document& operator=(const Document& other);
  Document& operator=(Document&& other) noexcept;
  ~Document() = default;
};

struct Range {
  Position start;
  Position end;
};

// Replaces `range` of `text` with `replacement`; a range whose end lies
// before its start is taken as empty at its start. Indexes the whole text
// to find the range: for a text without an index of its own.
void applyChange(std::string& text, const Range& range, std::string_view replacement,
                 PositionEncoding encoding);

// The same for a document's text, whose line index is updated where the edit
// lands, not built again.
void applyChange(Document& document, const Range& range, std::string_view replacement,
                 PositionEncoding encoding);

// Replaces the whole text of `document` and indexes it.
void replaceText(Document& document, std::string text);

class DocumentStore {
 public:
  // Opens (or opens again) the document `uri`, and indexes its text.
  Document& open(const std::string& uri, std::string languageId, std::int64_t version,
                 std::string text);
  // The open document `uri`, or nullptr.
  Document* find(const std::string& uri);
  const Document* find(const std::string& uri) const;
  // Forgets `uri`; false when it was not open.
  bool close(const std::string& uri);
  // True when a document with the file path `path` is open.
  bool isOpenPath(const std::string& path) const;

  const std::map<std::string, Document>& all() const { return documents_; }

 private:
  std::map<std::string, Document> documents_;
};

}  // namespace dfn::lsp

#endif  // DFN_LSP_DOCUMENTS_H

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
#include <vector>

#include "dfn/error.h"
#include "lsp/positions.h"

namespace dfn::lsp {

struct Document {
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

struct Range {
  Position start;
  Position end;
};

// Replaces `range` of `text` with `replacement`; a range whose end lies
// before its start is taken as empty at its start.
void applyChange(std::string& text, const Range& range, std::string_view replacement,
                 PositionEncoding encoding);

class DocumentStore {
 public:
  // Opens (or opens again) the document `uri`.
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

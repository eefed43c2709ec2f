// The diagnostics of the files of the workspace, which two threads publish:
// the server's, for the documents open in the editor, and the check of the
// data directory's, for every file it checked.
//
// A file's diagnostics join its own findings with the warnings of its
// category (section-replaced, extension-not-read, priority-name-unmatched)
// that the last check of the data directory found. While the file is open
// its own findings are those of the editor's text; else they are what the
// check found in the file, placed in its bytes. Each publish sends both,
// under one lock, so that whichever thread publishes last sends the newest
// of each. `send` gets the params of a textDocument/publishDiagnostics and
// runs under the lock. Nothing raises but std::bad_alloc and what `send`
// raises.
#ifndef DFN_LSP_FILE_DIAGNOSTICS_H
#define DFN_LSP_FILE_DIAGNOSTICS_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "dfn/check.h"
#include "lsp/document_findings.h"
#include "lsp/positions.h"

namespace dfn::lsp {

class FileDiagnostics {
 public:
  using Send = std::function<void(nlohmann::json params)>;

  FileDiagnostics(PositionEncoding encoding, Send send)
      : encoding_(encoding), send_(std::move(send)) {}

  // Publishes the open document `uri`, the file `path`, with `own`, the
  // findings of its text `text`, and the category warnings of `warnings`.
  void publishOpen(const std::string& path, const std::string& uri,
                   std::optional<std::int64_t> version, std::shared_ptr<const std::string> text,
                   Findings own, WarningSet warnings);
  // The document of `path` is closed: the check's findings are published
  // for it from the next check on.
  void close(const std::string& path);

  // Publishes what the check of the data directory found in the file `path`
  // (every finding, in the order met; none when it has none now).
  void publishChecked(const std::string& path, const Findings& findings);

 private:
  struct OpenFile {
    std::string uri;
    std::optional<std::int64_t> version;
    std::shared_ptr<const std::string> text;  // shared with the checked version
    Findings own;
    WarningSet warnings;
  };

  void sendOpen(const OpenFile& file, const Findings& category);

  PositionEncoding encoding_;
  Send send_;
  std::mutex lock_;
  std::map<std::string, OpenFile> open_;        // by path
  std::map<std::string, Findings> categories_;  // by path, none empty
};

}  // namespace dfn::lsp

#endif  // DFN_LSP_FILE_DIAGNOSTICS_H

#include "lsp/file_diagnostics.h"

#include <utility>

#include "lsp/diagnostics.h"
#include "lsp/file_system.h"
#include "lsp/uri.h"

namespace dfn::lsp {
namespace {

Findings categoryPart(const Findings& findings) {
  Findings part;
  for (const CheckError& finding : findings) {
    if (isCategoryWarning(finding.code())) {
      part.push_back(finding);
    }
  }
  return part;
}

}  // namespace

void FileDiagnostics::publishOpen(const std::string& path, const std::string& uri,
                                  std::optional<std::int64_t> version,
                                  std::shared_ptr<const std::string> text, Findings own,
                                  WarningSet warnings) {
  const std::scoped_lock guard(lock_);
  OpenFile& file = open_[path];
  file = {uri, version, std::move(text), std::move(own), warnings};
  const auto category = categories_.find(path);
  sendOpen(file, category == categories_.end() ? Findings() : category->second);
}

void FileDiagnostics::close(const std::string& path) {
  const std::scoped_lock guard(lock_);
  open_.erase(path);
}

void FileDiagnostics::publishChecked(const std::string& path, const Findings& findings) {
  const std::scoped_lock guard(lock_);
  Findings category = categoryPart(findings);
  const auto open = open_.find(path);
  if (open != open_.end()) {
    sendOpen(open->second, category);
  } else {
    const std::string bytes = fileBytes(path).value_or("");
    send_({{"uri", uriOfPath(path)}, {"diagnostics", diagnosticsOf(findings, bytes, encoding_)}});
  }
  if (category.empty()) {
    categories_.erase(path);
  } else {
    categories_[path] = std::move(category);
  }
}

void FileDiagnostics::sendOpen(const OpenFile& file, const Findings& category) {
  Findings joined = file.own;
  for (const CheckError& warning : category) {
    if (file.warnings.has(warning.code())) {
      joined.push_back(warning);
    }
  }
  nlohmann::json params = {{"uri", file.uri},
                           {"diagnostics", diagnosticsOf(joined, *file.text, encoding_)}};
  if (file.version) {
    params["version"] = *file.version;
  }
  send_(std::move(params));
}

}  // namespace dfn::lsp

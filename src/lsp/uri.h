// File URIs and the paths they name.
//
// A "file:" URI names an absolute path: its percent escapes are decoded to
// bytes (an optional authority such as "localhost" is dropped). Any other
// URI has no path. The reverse escapes every byte but the unreserved ones
// and "/". On Windows the path is Windows' own: "file:///C:/a/b" names
// C:\a\b, a host other than localhost a share (\\host\a), and the reverse
// spells such paths back. Nothing raises but std::bad_alloc.
#ifndef DFN_LSP_URI_H
#define DFN_LSP_URI_H

#include <optional>
#include <string>
#include <string_view>

namespace dfn::lsp {

// The path `uri` names, when it is a file URI.
std::optional<std::string> pathOfUri(std::string_view uri);

// The file URI of the absolute path `path`.
std::string uriOfPath(std::string_view path);

}  // namespace dfn::lsp

#endif  // DFN_LSP_URI_H

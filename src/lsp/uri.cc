#include "lsp/uri.h"

#include <utility>

namespace dfn::lsp {
namespace {

// -1 for a character that is no hex digit, so that callers can test before they compute; 'f' gives
// 5 + 10 = 15.
int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

#if defined(_WIN32)
bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A URI's host and path as Windows spells the path: "/C:/a/b" is C:\a\b,
// a host other than localhost names a share, \\host\a\b.
std::string systemPath(std::string_view host, std::string path) {
  // Tested first, so a drive path wins even when a host is given.
  if (path.size() >= 3 && path[0] == '/' && isDriveLetter(path[1]) && path[2] == ':') {
    path.erase(0, 1);
  } else if (!host.empty() && host != "localhost") {
    path.insert(0, "//" + std::string(host));
  }
  for (char& c : path) {
    c = c == '/' ? '\\' : c;
  }
  return path;
}

// A Windows path as a URI's path (and host, for a share).
std::string uriPath(std::string_view path) {
  std::string spelled(path);
  for (char& c : spelled) {
    c = c == '\\' ? '/' : c;
  }
  if (spelled.starts_with("//")) {
    return spelled.substr(2);  // the share's host, then its path
  }
  return spelled.size() >= 2 && isDriveLetter(spelled[0]) && spelled[1] == ':' ? "/" + spelled
                                                                               : spelled;
}
#endif

}  // namespace

std::optional<std::string> pathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = uri[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kScheme[i]) {
      return std::nullopt;
    }
  }
  uri.remove_prefix(kScheme.size());
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  [[maybe_unused]] const std::string_view host = uri.substr(0, slash);
  uri.remove_prefix(slash);  // the authority
  // Cut before decoding, so an escaped %3F or %23 stays part of the name.
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string path;
  path.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // "%20" gives 2 * 16 + 0 = 32, a space; a malformed escape such as "%zz" is kept as it stands.
    if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 &&
        hexValue(uri[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2])));
      i += 2;
    } else {
      path.push_back(uri[i]);
    }
  }
#if defined(_WIN32)
  return systemPath(host, std::move(path));
#else
  return path;
#endif
}

std::string uriOfPath(std::string_view path) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string uri = "file://";
#if defined(_WIN32)
  // `path` becomes a view of `spelled`, which therefore has to live until the loop ends.
  const std::string spelled = uriPath(path);
  path = spelled;
#endif
  for (const char c : path) {
    // Unsigned, so that bytes from 0x80 up index kHex correctly: 0xC3 gives C and 3, hence %C3.
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte)) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[byte >> 4U]);
      uri.push_back(kHex[byte & 0x0FU]);
    }
  }
  return uri;
}

}  // namespace dfn::lsp

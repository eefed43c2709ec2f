#include "lsp/json_out.h"

#include <string>

namespace dfn::lsp {
namespace {

constexpr std::size_t kPieceSize = std::size_t{64} << 10U;

}  // namespace

JsonOut& JsonOut::raw(std::string_view text) {
  pending_.append(text);
  if (pending_.size() >= kPieceSize) {
    flush();
  }
  return *this;
}

JsonOut& JsonOut::string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  pending_.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        pending_.append("\\\"");
        break;
      case '\\':
        pending_.append("\\\\");
        break;
      case '\n':
        pending_.append("\\n");
        break;
      case '\r':
        pending_.append("\\r");
        break;
      case '\t':
        pending_.append("\\t");
        break;
      default:
        if (byte < 0x20) {
          pending_.append("\\u00");
          pending_.push_back(kHex[byte >> 4U]);
          pending_.push_back(kHex[byte & 0xFU]);
        } else {
          pending_.push_back(c);
        }
    }
  }
  return raw("\"");
}

JsonOut& JsonOut::number(std::int64_t value) { return raw(std::to_string(value)); }

void JsonOut::flush() {
  if (!pending_.empty()) {
    put_(pending_);
    pending_.clear();
  }
}

}  // namespace dfn::lsp

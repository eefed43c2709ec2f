// A writer of JSON text that hands it on in pieces as it is made, so that
// a long answer is never held whole in memory.
//
// The caller writes the structure (brackets, commas, member names) as raw
// text and the values through string() and number(); the writer escapes
// strings and gathers the text into pieces of about 64 KiB for `put`.
// Nothing raises but std::bad_alloc and what `put` raises.
#ifndef DFN_LSP_JSON_OUT_H
#define DFN_LSP_JSON_OUT_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace dfn::lsp {

// Writes JSON text piece by piece to `put`, gathered into pieces of about
// 64 KiB; what is left goes at flush() or destruction.
class JsonOut {
 public:
  using Put = std::function<void(std::string_view piece)>;
  explicit JsonOut(Put put) : put_(std::move(put)) {}
  ~JsonOut() { flush(); }
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;
  JsonOut(JsonOut&&) = delete;
  JsonOut& operator=(JsonOut&&) = delete;

  // JSON text as it is.
  JsonOut& raw(std::string_view text);
  // A JSON string of the UTF-8 `text`.
  JsonOut& string(std::string_view text);
  JsonOut& number(std::int64_t value);
  void flush();

 private:
  Put put_;
  std::string pending_;
};

}  // namespace dfn::lsp

#endif  // DFN_LSP_JSON_OUT_H

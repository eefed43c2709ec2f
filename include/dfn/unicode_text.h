// Texts for outputs that must be Unicode, such as JSON.
//
// The checker's paths and messages are bytes, used as the file system and
// the script files give them. Where an output must be valid UTF-8, they are
// turned into text by one rule: bytes that form valid UTF-8 stay that text,
// and every other byte becomes the code point with the byte's value (the
// byte read as Latin-1: 0xE9 becomes U+00E9), so that the é of a Latin-1
// file reads as é.
#ifndef DFN_UNICODE_TEXT_H
#define DFN_UNICODE_TEXT_H

#include <string>
#include <string_view>

namespace dfn {

// `bytes` as valid UTF-8 by the rule above. Raises only std::bad_alloc.
std::string unicodeText(std::string_view bytes);

}  // namespace dfn

#endif  // DFN_UNICODE_TEXT_H

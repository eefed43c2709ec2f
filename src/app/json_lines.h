// The JSON Lines form of the section store that dfndump writes.
//
// Texts are byte strings: each byte b is written as the code point U+00bb
// (escaped as JSON requires), so the output is valid UTF-8 and a reader that
// maps the code points back to bytes gets every byte unchanged.
#ifndef DFN_APP_JSON_LINES_H
#define DFN_APP_JSON_LINES_H

#include <string>
#include <string_view>

#include "dfn/records.h"

namespace dfn {

// Appends `bytes` to `out` as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view bytes);

class Output;

// Writes one line per section of the context's store, in store order. With
// `threads` above 1, as many threads (the calling one included) make the
// lines, in parts written in order; the output is the same. Raises
// OutputError when the output cannot be written.
void writeSectionLines(Output& output, const CheckContext& context, unsigned threads = 1);

// Appends the one line of `section`, filed under `key`.
void appendSectionLine(std::string& out, std::int32_t category, std::string_view key,
                       const DataSection& section);

}  // namespace dfn

#endif  // DFN_APP_JSON_LINES_H

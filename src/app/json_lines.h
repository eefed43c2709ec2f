// The JSON Lines form of the section store that dfndump writes.
//
// Texts are byte strings: each byte is written as the code point with the
// byte's value, 0xE9 as U+00E9 (escaped as JSON requires), so the output is
// valid UTF-8 and a reader that maps the code points back to bytes gets
// every byte unchanged.
#ifndef DFN_APP_JSON_LINES_H
#define DFN_APP_JSON_LINES_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "concurrency/executor.h"
#include "dfn/records.h"

namespace dfn {

// Appends `bytes` to `out` as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view bytes);

class Output;

// Writes the lines of section stores, one store after another. With an
// executor of more than one thread, its threads (the calling one included)
// put the keys in order and make the lines, in parts written in order; the
// output, and each write to it, are the same for any number. The writer
// keeps its working memory for the next store. One thread at a time may use
// it.
class SectionLineWriter {
 public:
  // On the threads of `executor`, which must outlive every write().
  explicit SectionLineWriter(Executor& executor);
  // On `threads` threads of an executor of the writer's own.
  explicit SectionLineWriter(unsigned threads = 1);
  ~SectionLineWriter();
  SectionLineWriter(const SectionLineWriter&) = delete;
  SectionLineWriter& operator=(const SectionLineWriter&) = delete;
  SectionLineWriter(SectionLineWriter&&) = delete;
  SectionLineWriter& operator=(SectionLineWriter&&) = delete;

  // Writes one line per section of `store`, in store order, each with
  // `category`. Raises OutputError when the output cannot be written, and
  // std::bad_alloc.
  void write(Output& output, std::int32_t category, const SectionStore& store);

 private:
  struct Workspace;
  std::unique_ptr<Executor> ownExecutor_;
  Executor& executor_;
  unsigned threads_;
  std::unique_ptr<Workspace> workspace_;
};

// Appends the one line of `section`, filed under `key`.
void appendSectionLine(std::string& out, std::int32_t category, std::string_view key,
                       const DataSection& section);

}  // namespace dfn

#endif  // DFN_APP_JSON_LINES_H

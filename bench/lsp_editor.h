// The editor's side of a language server run as a child process: the
// requests it sends numbered and timed, its documents opened, typed into and
// closed at the versions it says, as an editor of today says them.
//
// Every wait gives the server five minutes and raises std::runtime_error
// past them (a benchmark ends there); see ServerProcess.
#ifndef DFN_BENCH_LSP_EDITOR_H
#define DFN_BENCH_LSP_EDITOR_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "server_process.h"

namespace dfn::bench {

double millisecondsBetween(Clock::time_point from, Clock::time_point to);

// The params of a request about a document, and of a hover on a line's
// second character.
std::string documentParams(const std::string& uri);
std::string hoverParams(const std::string& uri, std::int64_t line);

class Editor {
 public:
  // Starts `dfnls`, its standard error to `errorLog`, and initializes it:
  // UTF-16 positions, hierarchical symbols, folding by lines with a limit of
  // 5,000, progress, and no workspace folder (so that no workspace check
  // runs beside the measurements).
  Editor(const std::string& dfnls, const std::filesystem::path& errorLog);

  ServerProcess& server() { return server_; }

  // Sends a request; its id.
  std::int64_t request(const std::string& method, const std::string& params);
  // When the request `id` began to be written.
  Clock::time_point sentAt(std::int64_t id) const { return sentAt_.at(id); }
  // Sends a notification; when it began to be written.
  Clock::time_point notify(const std::string& method, const std::string& params);
  // The answer to `id`, looked for from message `from` on.
  Received answer(std::int64_t id, std::size_t from = 0);
  void cancel(std::int64_t id);
  // Waits until the server has done with what it was sent: a completion is
  // cheap, and a server that handles its messages in turn answers it after
  // the work of the ones before (freeing a large answer, say).
  void settle(const std::string& uri);

  // Opens `uri` with `text`, as `version`: the time to the first
  // diagnostics of that version, and their count.
  std::pair<double, std::size_t> open(const std::string& uri, const std::string& text,
                                      std::int64_t version);
  // Closes `uri` and waits for the diagnostics that clear it; a server that
  // publishes none at a close is given a few seconds.
  void close(const std::string& uri);
  // Inserts `text` at a position of `uri`, an incremental change that makes
  // `version`; when it began to be written.
  Clock::time_point insert(const std::string& uri, std::int64_t version, std::int64_t line,
                           std::int64_t character, const std::string& text);
  // The first diagnostics of `version` of `uri` from message `from` on.
  Received waitDiagnostics(std::size_t from, const std::string& uri, std::int64_t version);

 private:
  ServerProcess server_;
  std::int64_t nextId_ = 1;
  std::map<std::int64_t, Clock::time_point> sentAt_;
};

}  // namespace dfn::bench

#endif  // DFN_BENCH_LSP_EDITOR_H

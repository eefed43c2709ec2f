// A language server run as a child process and spoken to as an editor
// speaks to it: LSP frames on its standard input and output.
//
// A thread reads the server's output all the time, so that the server never
// waits on a full pipe, and notes for each message when its last byte
// arrived. Messages are kept as a summary (id, method, URI, version, size,
// error code, diagnostic count), not as a tree: an answer of a hundred
// megabytes is framed and its id found without being parsed. Requests that
// the server sends (window/workDoneProgress/create and the like) are answered
// with a null result by the next wait. POSIX only. Failures to start or to speak to
// the server raise std::runtime_error; the process is killed when the object
// goes.
#ifndef DFN_BENCH_SERVER_PROCESS_H
#define DFN_BENCH_SERVER_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dfn::bench {

using Clock = std::chrono::steady_clock;

struct Received {
  Clock::time_point at;                   // when its last byte was read
  std::optional<std::int64_t> id;         // of a response, or of a request to the client
  std::string method;                     // of a notification or request, else empty
  std::string uri;                        // of a publishDiagnostics
  std::optional<std::int64_t> version;    // of a publishDiagnostics that has one
  std::size_t diagnostics = 0;            // of a publishDiagnostics
  std::size_t bytes = 0;                  // of the body
  std::optional<std::int64_t> errorCode;  // of an error response
};

struct ProcessMemory {
  std::uint64_t residentKiB = 0;  // VmRSS
  std::uint64_t peakKiB = 0;      // VmHWM
};

class ServerProcess {
 public:
  // Starts `program` with no arguments; its standard error goes to
  // `errorLog` (created or truncated).
  ServerProcess(const std::string& program, const std::string& errorLog);
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess();

  // Writes one message (a JSON text) in a frame; returns when the server has
  // taken all of it into the pipe, and the time the write began.
  Clock::time_point send(const std::string& body);

  // The count of messages received so far: waits look only at later ones.
  std::size_t mark() const;
  // The first message from index `from` on that `matches`; raises when none
  // has come within `timeout` or the server's output ended.
  Received waitFor(std::size_t from, const std::function<bool(const Received&)>& matches,
                   std::chrono::milliseconds timeout);
  Received waitResponse(std::size_t from, std::int64_t id, std::chrono::milliseconds timeout);
  // True when the response to `id` has come, at index `from` or later.
  bool answered(std::size_t from, std::int64_t id) const;

  ProcessMemory memory() const;
  pid_t pid() const { return pid_; }
  // Closes the server's input and waits for it to end; its exit status.
  int finish();

 private:
  void readOutput();
  void take(std::string_view body, Clock::time_point at);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::mutex writing_;
  mutable std::mutex receiving_;
  std::condition_variable arrived_;
  std::vector<Received> received_;
  std::vector<std::string> replies_;  // to requests of the server's, not yet written
  bool ended_ = false;
  std::thread reader_;
};

// The body of a JSON-RPC request and of a notification; `params` is a JSON
// text.
std::string requestBody(std::int64_t id, const std::string& method, const std::string& params);
std::string notificationBody(const std::string& method, const std::string& params);
// `text` as a JSON string, quotes included.
std::string jsonString(const std::string& text);

}  // namespace dfn::bench

#endif  // DFN_BENCH_SERVER_PROCESS_H

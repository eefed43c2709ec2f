// Starts the built dfnls and speaks to it over its standard input and output.
#ifndef DFN_TESTS_LSP_LSP_CLIENT_H
#define DFN_TESTS_LSP_LSP_CLIENT_H

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dfn::testing {

const std::string& dfnlsPath();

// The file URI of the absolute path `path` as a client writes it (under
// wine, of a drive-letter path with backslashes).
std::string fileUri(std::string path);

class LspClient {
 public:
  // Starts dfnls with `arguments`; its standard error goes to a file read by
  // log().
  explicit LspClient(const std::vector<std::string>& arguments = {});
  ~LspClient();
  LspClient(const LspClient&) = delete;
  LspClient& operator=(const LspClient&) = delete;
  LspClient(LspClient&&) = delete;
  LspClient& operator=(LspClient&&) = delete;

  // Writes `bytes` as they are, in one write.
  void sendRaw(std::string_view bytes);
  // Frames and writes one message.
  void send(const nlohmann::json& message);
  static std::string frame(const nlohmann::json& message);

  void notify(const std::string& method, nlohmann::json params);
  // Sends a request and returns its id.
  int request(const std::string& method, nlohmann::json params);

  // The next message the server writes; nothing once the timeout passes or
  // the output ends.
  std::optional<nlohmann::json> receive(
      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Messages up to the response to `id` (included) are taken; the response.
  nlohmann::json responseTo(int id);
  // The whole response to `id` when it succeeds with a null result; compared
  // with responseTo(id), an error response (which has no "result") differs.
  static nlohmann::json nullResult(int id);
  // The next textDocument/publishDiagnostics for `uri` (others are kept for
  // later calls of this one).
  nlohmann::json diagnosticsFor(const std::string& uri);
  // All notifications seen so far that receive() handed over inside
  // responseTo() or diagnosticsFor().
  std::vector<nlohmann::json>& skipped() { return skipped_; }

  // initialize (with `capabilities`) and initialized; the initialize result.
  nlohmann::json initialize(nlohmann::json capabilities = nlohmann::json::object(),
                            const nlohmann::json& extra = nlohmann::json::object());
  void open(const std::string& uri, const std::string& text, int version = 1);

  // Closes the server's standard input.
  void closeInput();
  // Waits for the server to end; its exit status.
  int wait();
  // What the server logged on standard error so far.
  std::string log() const;

 private:
  // Reads what the server wrote, waiting at most `timeout` for it; false when
  // nothing came or the output ended.
  bool readSome(std::chrono::milliseconds timeout);

#if defined(_WIN32)
  void* process_ = nullptr;  // the process's handle
#else
  pid_t pid_ = -1;
#endif
  int toServer_ = -1;
  int fromServer_ = -1;
  std::string logPath_;
  std::string buffer_;
  int nextId_ = 1;
  std::vector<nlohmann::json> skipped_;
  std::optional<int> status_;
};

}  // namespace dfn::testing

#endif  // DFN_TESTS_LSP_LSP_CLIENT_H

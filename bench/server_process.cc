#include "server_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <utility>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace dfn::bench {
namespace {

using nlohmann::json;

// Bodies above this size that carry an id are answers of the outline or
// folding kind: the id is looked for in their first and last bytes, and they
// are not parsed. A large publishDiagnostics (a document with many warnings)
// has no id, and is.
constexpr std::size_t kParsedBodyLimit = std::size_t{256} << 10U;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::optional<std::int64_t> idIn(std::string_view body) {
  constexpr std::string_view kKey = "\"id\":";
  constexpr std::size_t kEdge = 256;
  std::size_t at = body.substr(0, kEdge).find(kKey);
  if (at == std::string_view::npos && body.size() > kEdge) {
    const std::size_t tail = body.size() - kEdge;
    at = body.substr(tail).find(kKey);
    at = at == std::string_view::npos ? body.find(kKey) : tail + at;
  }
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t id = 0;
  for (std::size_t digit = at + kKey.size(); digit < body.size(); ++digit) {
    const char c = body[digit];
    if (c == ' ') {
      continue;
    }
    if (c < '0' || c > '9') {
      break;
    }
    id = id * 10 + (c - '0');
  }
  return id;
}

Received summaryOfParsed(const json& message) {
  Received received;
  if (message.contains("id") && message["id"].is_number_integer()) {
    received.id = message["id"].get<std::int64_t>();
  }
  if (message.contains("method") && message["method"].is_string()) {
    received.method = message["method"].get<std::string>();
  }
  if (message.contains("error") && message["error"].is_object()) {
    received.errorCode = message["error"].value("code", std::int64_t{0});
  }
  const json params = message.value("params", json::object());
  if (received.method == "textDocument/publishDiagnostics" && params.is_object()) {
    received.uri = params.value("uri", "");
    if (params.contains("version") && params["version"].is_number_integer()) {
      received.version = params["version"].get<std::int64_t>();
    }
    if (params.contains("diagnostics") && params["diagnostics"].is_array()) {
      received.diagnostics = params["diagnostics"].size();
    }
  }
  return received;
}

// The number after the first `name` in `text`, 0 when there is none.
std::uint64_t numberAfter(std::string_view text, std::string_view name) {
  const std::size_t at = text.find(name);
  if (at == std::string_view::npos) {
    return 0;
  }
  std::uint64_t value = 0;
  for (std::size_t digit = at + name.size(); digit < text.size(); ++digit) {
    const char c = text[digit];
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c != ' ' && c != '\t') {
      break;
    }
  }
  return value;
}

void writeAll(int file, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(file, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      fail("cannot write to the server");
    }
    written += static_cast<std::size_t>(count);
  }
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20U) {
          constexpr std::string_view kHex = "0123456789abcdef";
          out += "\\u00";
          out += kHex[static_cast<unsigned char>(c) >> 4U];
          out += kHex[static_cast<unsigned char>(c) & 0xFU];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string requestBody(std::int64_t id, const std::string& method, const std::string& params) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":)" + jsonString(method) +
         R"(,"params":)" + params + "}";
}

std::string notificationBody(const std::string& method, const std::string& params) {
  return R"({"jsonrpc":"2.0","method":)" + jsonString(method) + R"(,"params":)" + params + "}";
}

ServerProcess::ServerProcess(const std::string& program, const std::string& errorLog) {
  // A server that died shows as a failed write, not as the end of the bench.
  if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
    fail("signal");
  }
  std::array<int, 2> toServer{};
  std::array<int, 2> fromServer{};
  if (pipe2(toServer.data(), O_CLOEXEC) != 0 || pipe2(fromServer.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toServer[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string path = program;
  std::array<char*, 2> arguments{path.data(), nullptr};
  const int spawned =
      posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toServer[0]);
  close(fromServer[1]);
  input_ = toServer[1];
  output_ = fromServer[0];
  if (spawned != 0) {
    errno = spawned;
    close(input_);
    close(output_);
    fail("cannot start " + program);
  }
  reader_ = std::thread([this] { readOutput(); });
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) {
    close(input_);
  }
  if (reader_.joinable()) {
    reader_.join();
  }
  close(output_);
}

Clock::time_point ServerProcess::send(const std::string& body) {
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const std::scoped_lock lock(writing_);
  const Clock::time_point start = Clock::now();
  writeAll(input_, header);
  writeAll(input_, body);
  return start;
}

std::size_t ServerProcess::mark() const {
  const std::scoped_lock lock(receiving_);
  return received_.size();
}

Received ServerProcess::waitFor(std::size_t from,
                                const std::function<bool(const Received&)>& matches,
                                std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::unique_lock lock(receiving_);
  for (std::size_t at = from;;) {
    if (!replies_.empty()) {
      // Written here, not on the reading thread, which must never wait for
      // the server to read.
      std::vector<std::string> replies = std::move(replies_);
      replies_.clear();
      lock.unlock();
      for (const std::string& reply : replies) {
        send(reply);
      }
      lock.lock();
    }
    for (; at < received_.size(); ++at) {
      if (matches(received_[at])) {
        return received_[at];
      }
    }
    if (ended_) {
      throw std::runtime_error("the server's output ended before the awaited message");
    }
    if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && at == received_.size() &&
        replies_.empty()) {
      throw std::runtime_error("no awaited message within " + std::to_string(timeout.count()) +
                               " ms");
    }
  }
}

Received ServerProcess::waitResponse(std::size_t from, std::int64_t id,
                                     std::chrono::milliseconds timeout) {
  return waitFor(
      from, [id](const Received& r) { return r.method.empty() && r.id == id; }, timeout);
}

bool ServerProcess::answered(std::size_t from, std::int64_t id) const {
  const std::scoped_lock lock(receiving_);
  for (std::size_t at = from; at < received_.size(); ++at) {
    if (received_[at].method.empty() && received_[at].id == id) {
      return true;
    }
  }
  return false;
}

void ServerProcess::readOutput() {
  std::string buffer;
  std::size_t filled = 0;    // bytes of `buffer` read so far
  std::size_t consumed = 0;  // bytes of the messages taken
  std::optional<std::size_t> bodyStart;
  std::size_t length = 0;
  for (;;) {
    const std::size_t wanted = bodyStart ? std::max(*bodyStart + length, filled + 4096) : 0;
    buffer.resize(std::max({buffer.size(), filled + (std::size_t{1} << 16U), wanted}));
    const ssize_t count = read(output_, buffer.data() + filled, buffer.size() - filled);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    filled += static_cast<std::size_t>(count);
    const Clock::time_point at = Clock::now();
    const std::string_view bytes(buffer.data(), filled);
    for (;;) {
      if (!bodyStart) {
        const std::size_t headerEnd = bytes.find("\r\n\r\n", consumed);
        if (headerEnd == std::string_view::npos) {
          break;
        }
        const std::string_view header = bytes.substr(consumed, headerEnd - consumed);
        const std::size_t field = header.find("Content-Length:");
        length = field == std::string_view::npos
                     ? 0
                     : numberAfter(header.substr(field), "Content-Length:");
        bodyStart = headerEnd + 4;
      }
      if (filled - *bodyStart < length) {
        break;
      }
      take(bytes.substr(*bodyStart, length), at);
      consumed = *bodyStart + length;
      bodyStart.reset();
    }
    // Keep only the message not yet complete, at the buffer's start.
    buffer.erase(0, consumed);
    filled -= consumed;
    if (bodyStart) {
      *bodyStart -= consumed;
    }
    consumed = 0;
  }
  const std::scoped_lock lock(receiving_);
  ended_ = true;
  arrived_.notify_all();
}

void ServerProcess::take(std::string_view body, Clock::time_point at) {
  Received received;
  std::optional<std::string> reply;
  const std::optional<std::int64_t> largeAnswer =
      body.size() > kParsedBodyLimit ? idIn(body) : std::nullopt;
  if (largeAnswer) {
    received.id = largeAnswer;  // an answer of the outline or folding kind
  } else if (const json message = json::parse(body, nullptr, false); !message.is_discarded()) {
    received = summaryOfParsed(message);
    if (!received.method.empty() && message.contains("id")) {
      // A request of the server's own: a null result is enough for the ones
      // a bench session meets (progress tokens, configuration).
      reply = R"({"jsonrpc":"2.0","id":)" + message["id"].dump() + R"(,"result":null})";
    }
  }
  received.at = at;
  received.bytes = body.size();
  const std::scoped_lock lock(receiving_);
  received_.push_back(std::move(received));
  if (reply) {
    replies_.push_back(std::move(*reply));
  }
  arrived_.notify_all();
}

ProcessMemory ServerProcess::memory() const {
  const std::string path = "/proc/" + std::to_string(pid_) + "/status";
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string status;
  if (file >= 0) {
    std::array<char, 4096> chunk{};
    for (ssize_t count = 0; (count = read(file, chunk.data(), chunk.size())) > 0;) {
      status.append(chunk.data(), static_cast<std::size_t>(count));
    }
    close(file);
  }
  return {numberAfter(status, "VmRSS:"), numberAfter(status, "VmHWM:")};
}

int ServerProcess::finish() {
  close(input_);
  input_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (reader_.joinable()) {
    reader_.join();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace dfn::bench

#include "lsp/lsp_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dfn::testing {

const std::string& dfnlsPath() {
  static const std::string path = DFN_DFNLS_PATH;
  return path;
}

LspClient::LspClient(const std::vector<std::string>& arguments) {
  char pattern[] = "/tmp/dfnls-log-XXXXXX";
  const int logFd = ::mkstemp(pattern);
  if (logFd < 0) {
    throw std::runtime_error("mkstemp failed");
  }
  logPath_ = pattern;
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> words{dfnlsPath()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
        ::dup2(logFd, STDERR_FILENO) < 0) {
      _exit(127);
    }
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(logFd);
  ::close(in[0]);
  ::close(out[1]);
  toServer_ = in[1];
  fromServer_ = out[0];
  ::signal(SIGPIPE, SIG_IGN);
}

LspClient::~LspClient() {
  closeInput();
  if (fromServer_ >= 0) {
    ::close(fromServer_);
  }
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ::unlink(logPath_.c_str());
}

void LspClient::sendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(toServer_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("cannot write to dfnls");
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

std::string LspClient::frame(const nlohmann::json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void LspClient::send(const nlohmann::json& message) { sendRaw(frame(message)); }

void LspClient::notify(const std::string& method, nlohmann::json params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

int LspClient::request(const std::string& method, nlohmann::json params) {
  const int id = nextId_++;
  send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
  return id;
}

std::optional<nlohmann::json> LspClient::receive(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t headerEnd = buffer_.find("\r\n\r\n");
    if (headerEnd != std::string::npos) {
      const std::string prefix = "Content-Length: ";
      if (buffer_.compare(0, prefix.size(), prefix) != 0) {
        throw std::runtime_error("dfnls wrote a bad header: " + buffer_.substr(0, headerEnd));
      }
      const std::size_t length = std::stoul(buffer_.substr(prefix.size(), headerEnd));
      if (buffer_.size() >= headerEnd + 4 + length) {
        nlohmann::json message = nlohmann::json::parse(buffer_.substr(headerEnd + 4, length));
        buffer_.erase(0, headerEnd + 4 + length);
        return message;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return std::nullopt;
    }
    pollfd ready{fromServer_, POLLIN, 0};
    const int count = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return std::nullopt;
    }
    char chunk[65536];
    const ssize_t got = ::read(fromServer_, chunk, sizeof chunk);
    if (got <= 0) {
      return std::nullopt;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

nlohmann::json LspClient::responseTo(int id) {
  for (;;) {
    std::optional<nlohmann::json> message = receive();
    if (!message) {
      throw std::runtime_error("no response to request " + std::to_string(id));
    }
    if (!message->contains("method") && message->value("id", nlohmann::json()) == id) {
      return *message;
    }
    skipped_.push_back(std::move(*message));
  }
}

nlohmann::json LspClient::diagnosticsFor(const std::string& uri) {
  for (auto at = skipped_.begin(); at != skipped_.end(); ++at) {
    if (at->value("method", "") == "textDocument/publishDiagnostics" &&
        (*at)["params"]["uri"] == uri) {
      nlohmann::json found = std::move(*at);
      skipped_.erase(at);
      return found["params"];
    }
  }
  for (;;) {
    std::optional<nlohmann::json> message = receive();
    if (!message) {
      throw std::runtime_error("no diagnostics for " + uri);
    }
    if (message->value("method", "") == "textDocument/publishDiagnostics" &&
        (*message)["params"]["uri"] == uri) {
      return (*message)["params"];
    }
    skipped_.push_back(std::move(*message));
  }
}

nlohmann::json LspClient::initialize(nlohmann::json capabilities, nlohmann::json extra) {
  nlohmann::json params = {
      {"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", std::move(capabilities)}};
  params.update(extra);
  const int id = request("initialize", std::move(params));
  nlohmann::json response = responseTo(id);
  notify("initialized", nlohmann::json::object());
  return response["result"];
}

void LspClient::open(const std::string& uri, const std::string& text, int version) {
  notify("textDocument/didOpen",
         {{"textDocument",
           {{"uri", uri}, {"languageId", "dfn"}, {"version", version}, {"text", text}}}});
}

void LspClient::closeInput() {
  if (toServer_ >= 0) {
    ::close(toServer_);
    toServer_ = -1;
  }
}

int LspClient::wait() {
  if (!status_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        throw std::runtime_error("waitpid failed");
      }
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return *status_;
}

std::string LspClient::log() const {
  std::ifstream file(logPath_);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace dfn::testing

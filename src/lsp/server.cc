#include "lsp/server.h"

#include <mutex>
#include <thread>

#include "lsp/server_core.h"

namespace dfn::lsp {

using nlohmann::json;

int Server::run() {
  std::thread reading([this] { readLoop(); });
  std::thread checking([this] { checkLoop(); });
  std::thread quick([this] { answerLoop(quickJobs_, false); });
  std::thread slow([this] { answerLoop(longJobs_, true); });
  int status = 1;
  std::unique_lock guard(lock_);
  for (;;) {
    if (writer_.broken()) {
      writer_.log("the output cannot be written; ending");
      break;
    }
    if (inbox_.empty()) {
      if (inputEnded_) {
        writer_.log("the input ended before exit");
        break;
      }
      changed_.wait_for(guard, std::chrono::milliseconds(kReadPollMilliseconds));
      continue;
    }
    json message = std::move(inbox_.front());
    inbox_.pop_front();
    guard.unlock();
    handle(message);
    guard.lock();
    if (exitStatus_) {
      status = *exitStatus_;
      break;
    }
  }
  stopping_ = true;
  guard.unlock();
  changed_.notify_all();
  reading.join();
  checking.join();
  quick.join();
  slow.join();
  workspaceOwner_.reset();
  return status;
}

// The server lives only for this call. Its destructor joins a workspace check that is still
// running, so the check writes nothing to `messages` or `log` after the return.
int runServer(ByteInput& input, ByteOutput& messages, ByteOutput& log,
              const ServerOptions& options) {
  Server server(input, messages, log, options);
  return server.run();
}

}  // namespace dfn::lsp

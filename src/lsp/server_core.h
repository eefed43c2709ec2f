// The language server's one object (runServer makes it): the transport
// (the message reader and writer), the document store, the scheduler's
// state and the handlers. Its members are defined by what they are about:
// server.cc composes them and runs the threads, scheduler.cc (whose
// contract scheduler.h states) reads the input, checks the versions and
// hands the requests to the answering threads, requests.cc dispatches each
// method to its handler and keeps the documents, answers.cc computes and
// writes the answers. Only those files include this header.
#ifndef DFN_LSP_SERVER_CORE_H
#define DFN_LSP_SERVER_CORE_H

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "dfn/check.h"
#include "lsp/document_findings.h"
#include "lsp/documents.h"
#include "lsp/file_diagnostics.h"
#include "lsp/json_out.h"
#include "lsp/message_reader.h"
#include "lsp/message_writer.h"
#include "lsp/outline.h"
#include "lsp/positions.h"
#include "lsp/results_json.h"
#include "lsp/rpc.h"
#include "lsp/scheduler.h"
#include "lsp/server.h"
#include "lsp/workspace_check.h"

namespace dfn::lsp {

// Serves one client (see the file's comment for where each part lives).
class Server {
 public:
  Server(ByteInput& input, ByteOutput& messages, ByteOutput& log, ServerOptions options)
      : input_(input),
        reader_(input, options.bodyLimit),
        writer_(messages, log),
        options_(std::move(options)),
        progress_(writer_) {}

  // Serves the client until exit, the end of the input or an output that
  // cannot be written; the exit status (server.cc).
  int run();

 private:
  // How long the reading thread waits for input before it looks whether the
  // server is ending.
  static constexpr int kReadPollMilliseconds = 50;

  // The reading thread (scheduler.cc).
  void readLoop();
  void take(std::vector<nlohmann::json>& batch, const std::string& body);
  void cancel(const nlohmann::json& params);

  // The dispatching thread, the caller's (requests.cc): each method to its
  // handler.
  void handle(nlohmann::json& message);
  void handleRequest(const RequestHandle& request, const std::string& method,
                     const nlohmann::json& params);
  void handleNotification(const std::string& method, nlohmann::json& params);
  void applyNotification(const std::string& method, nlohmann::json& params);
  nlohmann::json initialize(const nlohmann::json& params);
  void startWorkspaceCheck();
  nlohmann::json executeCommand(const nlohmann::json& params);
  void didOpen(nlohmann::json& params);
  void didChange(const nlohmann::json& params);
  void didSave(const nlohmann::json& params);
  void didClose(const nlohmann::json& params);
  void didChangeConfiguration(const nlohmann::json& params);
  bool takeWarningSetting(const nlohmann::json& value);
  Document& openDocument(const nlohmann::json& params);
  void wantCheck(const std::string& uri, bool fromFile, bool readBytes);

  // Waits until no check or answer is under way or ready (scheduler.cc).
  void waitUntilIdle();

  // The checking thread (scheduler.cc).
  void checkLoop();
  bool checkReady() const;
  void checkOne(std::unique_lock<std::mutex>& guard, const std::string& uri);
  static Findings findingsOf(const CheckedDocument& checked, const DocumentFacts& document,
                             const std::optional<Findings>& bytes, bool fromFile,
                             WarningSet warnings);

  // The answering threads: what they take and when (scheduler.cc).
  void answerLoop(std::deque<Job>& jobs, bool waitsForItsVersion);
  bool jobReady(const Job& job, bool waitsForItsVersion) const;
  // Drops a request answered or cancelled from those read.
  void forget(const RequestHandle& request);

  // The answers, and the messages the server writes (answers.cc).
  void answerJob(const Job& job, const std::shared_ptr<const CheckedDocument>& checked,
                 const DocumentFacts* document);
  void answer(const RequestHandle& request, const std::function<nlohmann::json()>& compute);
  void answerStreamed(const RequestHandle& request,
                      const std::function<void(JsonOut& out, const StopAsked& stop)>& write);
  void answerError(const RequestHandle& request, ErrorCode code, std::string_view message);

  void send(const nlohmann::json& message) { writer_.send(jsonText(message)); }
  void publish(const std::string& uri, std::optional<std::int64_t> version,
               nlohmann::json diagnostics);
  static Position positionOf(const nlohmann::json& params);

  ByteInput& input_;
  MessageReader reader_;  // the reading thread's own
  MessageWriter writer_;
  ServerOptions options_;
  WorkspaceProgress progress_;

  // Everything below is under lock_ but what says otherwise.
  // Taken before lock_ by whoever publishes a document's diagnostics.
  std::mutex publishing_;
  mutable std::mutex lock_;
  std::condition_variable changed_;  // told of every change of what is under lock_
  std::deque<nlohmann::json> inbox_;
  bool inputEnded_ = false;
  bool stopping_ = false;
  std::map<std::string, RequestHandle> requests_;  // by the id's JSON text
  std::map<std::string, int> queuedChanges_;       // by URI: read, not yet applied
  DocumentStore documents_;
  std::map<std::string, CheckState> states_;  // by URI, of every open document
  std::uint64_t lastGeneration_ = 0;
  bool checking_ = false;
  std::deque<Job> quickJobs_;
  std::deque<Job> longJobs_;
  int answering_ = 0;
  WarningSet warnings_ = WarningSet::all();
  WorkspaceCheck* workspace_ = nullptr;  // owned by workspaceOwner_

  // The dispatching thread's own; read by the others only after the
  // initialize that sets them.
  bool initialized_ = false;
  bool shutdown_ = false;
  std::optional<int> exitStatus_;
  PositionEncoding encoding_ = PositionEncoding::Utf16;
  std::size_t foldingLimit_ = SIZE_MAX;
  std::optional<std::string> rootPath_;
  unsigned jobs_ = std::max(1U, std::thread::hardware_concurrency());
  bool progressSupported_ = false;
  // Made by initialize, once the encoding is known.
  std::optional<FileDiagnostics> files_;
  std::unique_ptr<WorkspaceCheck> workspaceOwner_;
};

}  // namespace dfn::lsp

#endif  // DFN_LSP_SERVER_CORE_H

// The check of the whole data directory of the workspace, in the background.
//
// Each run checks every category whose folder exists, one after another,
// with the library's category check asked for every fault and the warnings
// of `warnings`, and hands the findings of every file that has any to
// `publish`, as dfncheck --all --warnings reports them: the file's faults
// and warnings in the order its reading meets them (a section-replaced the
// last of its line), with beside the library's section-replaced at a
// replaced section one at the section that replaces it, naming the replaced
// one; extension-not-read to the file not read, priority-name-unmatched to
// priority.nfo. An empty list goes to each file that had findings in the
// run before and has none now. Progress goes to `progress` with the
// category labels dfncheck prints, and at the end the count of faults and
// of files with findings ("1 fault in 1 file with findings"). A request while a run goes on makes
// another run after it. The destructor stops a run at its next section or
// finding and waits for the thread. The callbacks run on the check's
// thread. The check watches each filing (for the copy kept and the
// replacing side), which the library does on its calling thread alone, so
// `jobs` is handed on but one thread checks.
#ifndef DFN_LSP_WORKSPACE_CHECK_H
#define DFN_LSP_WORKSPACE_CHECK_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "dfn/check.h"
#include "lsp/document_findings.h"
#include "lsp/features.h"
#include "lsp/message_writer.h"

namespace dfn::lsp {

class WorkspaceCheck {
 public:
  struct Callbacks {
    std::function<void(const std::string& path, const Findings& findings)> publish;
    // kind is "begin", "report" or "end"; percentage from 0 to 100.
    std::function<void(std::string_view kind, std::string_view message, int percentage)> progress;
    std::function<void(std::string_view line)> log;
  };

  WorkspaceCheck(std::string dataDirectory, unsigned jobs, WarningSet warnings,
                 Callbacks callbacks);
  ~WorkspaceCheck();
  WorkspaceCheck(const WorkspaceCheck&) = delete;
  WorkspaceCheck& operator=(const WorkspaceCheck&) = delete;
  WorkspaceCheck(WorkspaceCheck&&) = delete;
  WorkspaceCheck& operator=(WorkspaceCheck&&) = delete;

  const std::string& dataDirectory() const { return dataDirectory_; }
  // Asks for a run.
  void request();
  // The warnings of the runs from the next one on.
  void setWarnings(WarningSet warnings);
  // The copy the store keeps of `key` in `category`, as the last run found.
  std::optional<KeptCopy> keptCopy(int category, const std::string& key) const;
  // Every section the last run filed, category after category in filing
  // order; empty before the first run ends.
  std::shared_ptr<const std::vector<WorkspaceSection>> sections() const;

 private:
  void loop();
  void runOnce();

  std::string dataDirectory_;
  unsigned jobs_;
  Callbacks callbacks_;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool requested_ = false;
  WarningSet warnings_;                                   // under lock_
  std::map<std::pair<int, std::string>, KeptCopy> kept_;  // under lock_
  std::shared_ptr<const std::vector<WorkspaceSection>> sections_ =
      std::make_shared<const std::vector<WorkspaceSection>>();  // under lock_
  std::set<std::string> published_;                             // the worker's own
  std::thread worker_;
};

// The progress of the workspace check as the protocol's work done
// progress. Each run's token is made with window/workDoneProgress/create,
// and its notifications are held until the client has answered: sent once
// the answer is a result, dropped when it is an error. Both calls may come
// from any thread.
class WorkspaceProgress {
 public:
  explicit WorkspaceProgress(MessageWriter& writer) : writer_(writer) {}

  // What WorkspaceCheck::Callbacks::progress gets.
  void report(std::string_view kind, std::string_view message, int percentage);
  // The client's answer to a request of the server, `succeeded` when it
  // holds a result.
  void answered(const nlohmann::json& id, bool succeeded);

 private:
  enum class State : std::uint8_t { Idle, Awaiting, Ready, Refused };

  MessageWriter& writer_;
  std::mutex lock_;
  int count_ = 0;
  std::string token_;
  std::string awaited_;  // the id of the create request
  State state_ = State::Idle;
  std::vector<std::string> held_;
};

}  // namespace dfn::lsp

#endif  // DFN_LSP_WORKSPACE_CHECK_H

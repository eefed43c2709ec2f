// The scheduling of dfnls's work: which thread does what, and when.
//
// One thread reads the input all the time (Server::readLoop): it parses each
// message, notes the requests and the changes it has read, and answers a
// $/cancelRequest itself. The caller's thread takes the messages in their
// order and keeps the documents (requests.cc). One thread checks the
// documents, one version at a time (Server::checkLoop); two answer: one the
// quick requests (hover, completion), one the long ones (documentSymbol,
// foldingRange, codeAction, workspace/symbol), so that a quick one never
// waits behind a long one (Server::answerLoop).
//
// Each version of a document has a generation, a number that grows with
// every text the store holds. The check of a generation runs once; what it
// found is kept with it (CheckState::checked), and every answer about the
// document reads it. A change read while a check runs supersedes it; so
// does a change still queued, so that only the newest text is published.
// The quick requests answer from the newest checked generation (a document
// not yet checked waits for its first check); the long ones wait for the
// check of the generation they were asked about, or a newer one.
//
// A request is claimed once, by its answer or by its cancellation; whoever
// claims it writes, the other writes nothing. A running answer asks at each
// section whether it was claimed meanwhile, and stops.
#ifndef DFN_LSP_SCHEDULER_H
#define DFN_LSP_SCHEDULER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "lsp/document_findings.h"
#include "lsp/documents.h"
#include "lsp/outline.h"

namespace dfn::lsp {

// A request from its reading to its answer. Whoever claims it first, the
// answer or its cancellation, writes; the other writes nothing.
class RequestState {
 public:
  explicit RequestState(nlohmann::json id) : id_(std::move(id)) {}
  const nlohmann::json& id() const { return id_; }
  bool claim() { return !claimed_.exchange(true); }
  bool claimed() const { return claimed_; }

 private:
  nlohmann::json id_;
  std::atomic<bool> claimed_ = false;
};
using RequestHandle = std::shared_ptr<RequestState>;

// A request that waits for a document's check, then is answered.
struct Job {
  RequestHandle request;
  std::string method;
  nlohmann::json params;
  std::string uri;               // the document's; empty for none
  std::uint64_t generation = 0;  // of its text when asked (long requests)
};

// What a check or an answer needs of a document but its text.
struct DocumentFacts {
  std::string uri;
  std::string path;
  bool isFile = false;
  std::int64_t version = 0;
  int category = -1;
  std::optional<Findings> fileFindings;
};

// The facts of `document`, with the findings of its file's bytes when
// `withFileFindings` (a check needs them, an answer does not).
DocumentFacts factsOf(const Document& document, bool withFileFindings);

// What the scheduler keeps of an open document beside its text: which
// version it holds, whether it wants a check, and the newest check kept.
struct CheckState {
  std::uint64_t generation = 0;  // of the text in the store
  bool checkWanted = false;
  bool fromFile = false;   // the check takes all of its findings from the file's bytes
  bool readBytes = false;  // the file's bytes are read again first
  std::shared_ptr<const CheckedDocument> checked;
  std::uint64_t checkedGeneration = 0;
};

}  // namespace dfn::lsp

#endif  // DFN_LSP_SCHEDULER_H

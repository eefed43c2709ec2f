// The language server: reads messages, answers requests, publishes faults.
//
// Its threads: one reads the input all the time, another (the caller's)
// takes the messages in their order and keeps the documents, one checks
// them, and two answer: one the quick requests (hover, completion), one the
// long ones (documentSymbol, foldingRange, codeAction, workspace/symbol),
// so that a quick one never waits behind a long one.
//
// The check of each version of a document runs once; what it found and
// loaded is kept with the version, and every answer about the document
// reads it. A change read while a check runs supersedes it; so does a
// change still queued, so that only the newest text is published. The quick
// requests answer from the newest checked version (a document not yet
// checked waits for its first check); the long ones wait for the check of
// the version they were asked about, or a newer one. A $/cancelRequest is
// answered with RequestCancelled at once when the request has not begun to
// be answered, whether it waits or runs; the running one stops at its next
// section. shutdown is answered once every check and answer under way is
// done. Malformed input is answered with the JSON-RPC error the protocol
// defines, or logged for a notification; it never ends the server. The
// server ends with exit (status 0 after shutdown, 1 without), at the end of
// input (status 1, one log line), or when its output cannot be written
// (status 1).
#ifndef DFN_LSP_SERVER_H
#define DFN_LSP_SERVER_H

#include <cstdint>
#include <functional>
#include <string_view>

#include "lsp/message_reader.h"
#include "lsp/message_writer.h"

namespace dfn::lsp {

struct ServerOptions {
  std::uint64_t bodyLimit = MessageReader::kDefaultBodyLimit;
  // Called by the thread that answers a long request, with its method, just
  // before it is computed: a test holds it there to cancel it while it runs.
  std::function<void(std::string_view method)> beforeLongAnswer;
};

// Serves one client; returns the exit status.
int runServer(ByteInput& input, ByteOutput& messages, ByteOutput& log,
              const ServerOptions& options = {});

}  // namespace dfn::lsp

#endif  // DFN_LSP_SERVER_H

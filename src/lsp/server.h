// The language server: reads messages, answers requests, publishes faults.
//
// One thread reads and handles the messages in their order. Before handling
// the next one it takes in everything the input has ready, so that a
// $/cancelRequest finds the requests still queued (they are answered with
// RequestCancelled) and a check whose document changed again meanwhile is
// dropped instead of published. Malformed input is answered with the
// JSON-RPC error the protocol defines, or logged for a notification; it
// never ends the server. The server ends with exit (status 0 after
// shutdown, 1 without), at the end of input (status 1, one log line), or
// when its output cannot be written (status 1).
#ifndef DFN_LSP_SERVER_H
#define DFN_LSP_SERVER_H

#include <cstdint>

#include "lsp/message_reader.h"
#include "lsp/message_writer.h"

namespace dfn::lsp {

struct ServerOptions {
  std::uint64_t bodyLimit = MessageReader::kDefaultBodyLimit;
};

// Serves one client; returns the exit status.
int runServer(ByteInput& input, ByteOutput& messages, ByteOutput& log,
              const ServerOptions& options = {});

}  // namespace dfn::lsp

#endif  // DFN_LSP_SERVER_H

// The answers to the requests about documents and the workspace, and
// their writing: whole, or streamed as they are made.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "dfn/unicode_text.h"
#include "lsp/features.h"
#include "lsp/quick_fixes.h"
#include "lsp/results_json.h"
#include "lsp/rpc.h"
#include "lsp/server_core.h"

namespace dfn::lsp {

using nlohmann::json;

void Server::answerJob(const Job& job, const std::shared_ptr<const CheckedDocument>& checked,
                       const DocumentFacts* document) {
  if (job.method == "workspace/symbol") {
    std::shared_ptr<const std::vector<WorkspaceSection>> sections;
    {
      const std::scoped_lock guard(lock_);
      if (workspace_ != nullptr) {
        sections = workspace_->sections();
      }
    }
    std::string query;
    try {
      query = stringMember(job.params, "query");
    } catch (const RpcError& error) {
      answerError(job.request, error.code(), unicodeText(error.what()));
      return;
    }
    if (options_.beforeLongAnswer) {
      options_.beforeLongAnswer(job.method);
    }
    answerStreamed(job.request, [&](JsonOut& out, const StopAsked& stop) {
      writeWorkspaceSymbols(out, sections ? *sections : std::vector<WorkspaceSection>(), query,
                            stop);
    });
    return;
  }
  if (document == nullptr || !checked) {
    answerError(job.request, ErrorCode::InvalidParams,
                "the document is not open: " + unicodeText(job.uri));
    return;
  }
  const CheckedDocument& loaded = *checked;
  if (job.method == "textDocument/hover") {
    answer(job.request, [&]() -> json {
      const Position at = positionOf(job.params);
      std::optional<KeptCopy> kept;
      if (document->category >= 0) {
        if (const std::optional<std::string> key = headerKeyAt(loaded, at, encoding_)) {
          const std::scoped_lock guard(lock_);
          if (workspace_ != nullptr) {
            kept = workspace_->keptCopy(document->category, *key);
          }
        }
      }
      return hoverJson(hoverText(loaded, at, kept, encoding_));
    });
    return;
  }
  if (job.method == "textDocument/completion") {
    answer(job.request, [&]() -> json {
      return completionJson(completionAt(loaded, positionOf(job.params), encoding_));
    });
    return;
  }
  if (options_.beforeLongAnswer) {
    options_.beforeLongAnswer(job.method);
  }
  if (job.method == "textDocument/documentSymbol") {
    answerStreamed(job.request, [&](JsonOut& out, const StopAsked& stop) {
      writeDocumentSymbols(out, loaded, encoding_, stop);
    });
  } else if (job.method == "textDocument/foldingRange") {
    answerStreamed(job.request, [&](JsonOut& out, const StopAsked& stop) {
      writeFoldingRanges(out, loaded, foldingLimit_, stop);
    });
  } else {
    answer(job.request, [&]() -> json {
      const json& context = member(job.params, "context");
      if (context.is_object() && context.contains("only") && context["only"].is_array() &&
          std::none_of(context["only"].begin(), context["only"].end(),
                       [](const json& kind) { return kind == "quickfix"; })) {
        return json::array();
      }
      const json& range = objectMember(job.params, "range");
      const FixRequest request{loaded.text(),
                               document->uri,
                               document->path,
                               document->category,
                               integerMember(objectMember(range, "start"), "line"),
                               integerMember(objectMember(range, "end"), "line")};
      return quickFixes(request, loaded.findings(), encoding_);
    });
  }
}

void Server::answer(const RequestHandle& request, const std::function<json()>& compute) {
  std::optional<json> response;
  try {
    response = resultResponse(request->id(), compute());
  } catch (const RpcError& error) {
    response = errorResponse(request->id(), error.code(), unicodeText(error.what()));
  } catch (const json::exception& error) {
    response = errorResponse(request->id(), ErrorCode::InvalidParams, unicodeText(error.what()));
  } catch (const std::bad_alloc&) {
    response = errorResponse(request->id(), ErrorCode::InternalError, "out of memory");
  }
  if (request->claim()) {
    send(*response);
  }
  forget(request);
}

// Writes the answer twice: once to count its bytes, which a cancellation
// may stop, then, unless it was cancelled meanwhile, to the output.
void Server::answerStreamed(const RequestHandle& request,
                            const std::function<void(JsonOut& out, const StopAsked& stop)>& write) {
  const StopAsked cancelled = [&] { return request->claimed(); };
  const StopAsked never = [] { return false; };
  std::size_t length = 0;
  try {
    {
      JsonOut counting([&](std::string_view piece) { length += piece.size(); });
      openResult(counting, request->id());
      write(counting, cancelled);
      closeResult(counting);
    }
    if (request->claim()) {
      writer_.sendPieces(length, [&](const std::function<void(std::string_view)>& put) {
        JsonOut out(put);
        openResult(out, request->id());
        write(out, never);
        closeResult(out);
      });
    }
  } catch (const std::bad_alloc&) {
    answerError(request, ErrorCode::InternalError, "out of memory");
  }
  forget(request);
}

void Server::answerError(const RequestHandle& request, ErrorCode code, std::string_view message) {
  if (request->claim()) {
    send(errorResponse(request->id(), code, message));
  }
  forget(request);
}

Position Server::positionOf(const json& params) {
  const json& position = objectMember(params, "position");
  return {integerMember(position, "line"), integerMember(position, "character")};
}

void Server::publish(const std::string& uri, std::optional<std::int64_t> version,
                     json diagnostics) {
  json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
  if (version) {
    params["version"] = *version;
  }
  send(notification("textDocument/publishDiagnostics", std::move(params)));
}

}  // namespace dfn::lsp

// The C side of the WebAssembly module: the calls its JavaScript makes.
//
// dfn_check gathers every fault of one document through the library's
// checker; dfn_run runs one of the programs on the module's file system with
// its standard output and standard error sent to two files. Both run on the
// calling thread and leave nothing behind but what they return.
#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/fault_lines.h"
#include "app/programs.h"
#include "dfn/categories.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/tags.h"

namespace {

// The faults as a JSON array of the lines `dfncheck --format=json` writes.
std::string faultsJson(const std::vector<dfn::CheckError>& faults) {
  std::string out = "[";
  for (const dfn::CheckError& fault : faults) {
    if (out.size() > 1) {
      out.push_back(',');
    }
    out += dfn::faultLine(dfn::FaultFormat::Json, "dfncheck", fault);
  }
  out.push_back(']');
  return out;
}

// A copy of `text` in memory the caller gives back with free().
char* mallocCopy(const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));  // NOLINT(*-no-malloc)
  if (copy != nullptr) {
    std::memcpy(copy, text.c_str(), text.size() + 1);
  }
  return copy;
}

// Points `fd` at the file `path`, made empty; returns a copy of what `fd` was,
// for restore(), or -1.
int redirect(int fd, const char* path) {
  const int saved = ::dup(fd);
  const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);  // NOLINT(*-vararg)
  if (saved < 0 || file < 0 || ::dup2(file, fd) < 0) {
    ::close(file);
    ::close(saved);
    return -1;
  }
  ::close(file);
  return saved;
}

void restore(int fd, int saved) {
  ::dup2(saved, fd);
  ::close(saved);
}

}  // namespace

extern "C" {

// What a page shows of the programs' tables, as JSON: the categories in order
// ({number, folder, progressLabel}, each field as the category table holds
// it) and the names of the known keys. In memory the caller gives back with free(); null
// when memory ran out.
EMSCRIPTEN_KEEPALIVE char* dfn_catalog() {
  try {
    std::string out = "{\"categories\":[";
    for (const dfn::Category& category : dfn::categories()) {
      out += category.number == 0 ? "{\"number\":" : ",{\"number\":";
      out += std::to_string(category.number) + ",\"folder\":";
      dfn::appendJsonText(out, category.folder);
      out += ",\"progressLabel\":";
      dfn::appendJsonText(out, category.progressLabel);
      out.push_back('}');
    }
    out += "],\"keys\":[";
    bool first = true;
    for (const dfn::TagName& tag : dfn::tagNames()) {
      if (!first) {
        out.push_back(',');
      }
      first = false;
      dfn::appendJsonText(out, tag.name);
    }
    out += "]}";
    return mallocCopy(out);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Checks the `size` bytes at `text` as the script file `path` (`pathSize`
// bytes) and returns the faults as JSON, NUL-terminated, in memory the caller
// gives back with free(); null when memory ran out.
EMSCRIPTEN_KEEPALIVE char* dfn_check(const char* text, std::size_t size, const char* path,
                                     std::size_t pathSize) {
  try {
    dfn::CheckContext context;
    return mallocCopy(faultsJson(
        dfn::checkTextAll(context, std::string_view(text, size), std::string(path, pathSize))));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Runs dfncheck (`program` 0) or dfndump (1) on the command line `argv`
// (`argc` words, the program's name first), its standard output written to
// the file `outPath` and its standard error to `errPath`; returns the exit
// status, or -1 when the streams could not be set up.
EMSCRIPTEN_KEEPALIVE int dfn_run(int program, int argc, const char* const* argv,
                                 const char* outPath, const char* errPath) {
  const int savedOut = redirect(STDOUT_FILENO, outPath);
  if (savedOut < 0) {
    return -1;
  }
  const int savedErr = redirect(STDERR_FILENO, errPath);
  if (savedErr < 0) {
    restore(STDOUT_FILENO, savedOut);
    return -1;
  }
  const int status = program == 0 ? dfn::runDfncheck(argc, argv) : dfn::runDfndump(argc, argv);
  restore(STDERR_FILENO, savedErr);
  restore(STDOUT_FILENO, savedOut);
  return status;
}

}  // extern "C"

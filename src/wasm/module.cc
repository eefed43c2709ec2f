// The C side of the WebAssembly module: the calls its JavaScript makes.
//
// dfn_check gathers every fault of one document, and the warnings asked for,
// through the library's checker; dfn_run runs one of the programs on the module's file system with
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

#include "app/fault_lines.h"
#include "app/programs.h"
#include "dfn/categories.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/tags.h"

namespace {

// The warnings named in `names`, comma-separated; every one when `names` is
// empty. A name that is no warning's is passed over: the caller checked them.
dfn::WarningSet warningsNamed(std::string_view names) {
  if (names.empty()) {
    return dfn::WarningSet::all();
  }
  dfn::WarningSet set;
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    if (const auto code = dfn::faultCodeNamed(names.substr(0, comma))) {
      set.add(*code);
    }
    names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 1);
  }
  return set;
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
// it), the codes of the warnings and the names of the known keys. In memory the caller gives back
// with free(); null when memory ran out.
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
    out += "],\"warningCodes\":[";
    for (int code = static_cast<int>(dfn::kFirstWarningCode);
         code <= static_cast<int>(dfn::kLastWarningCode); ++code) {
      if (code != static_cast<int>(dfn::kFirstWarningCode)) {
        out.push_back(',');
      }
      dfn::appendJsonText(out, dfn::faultCodeName(static_cast<dfn::FaultCode>(code)));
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
// bytes) and returns every fault as a JSON array of the objects
// `dfncheck --all --format=json` writes, NUL-terminated, in memory the caller
// gives back with free(); null when memory ran out. When `warnings` is not
// 0, the warnings named in the `namesSize` bytes at `names` (comma-separated;
// every warning when there are none) come between the faults in the order
// met, and each object has its severity, as with --warnings.
EMSCRIPTEN_KEEPALIVE char* dfn_check(const char* text, std::size_t size, const char* path,
                                     std::size_t pathSize, int warnings, const char* names,
                                     std::size_t namesSize) {
  try {
    dfn::CheckOptions options;
    options.allFaults = true;
    if (warnings != 0) {
      options.warnings = warningsNamed(std::string_view(names, namesSize));
    }
    const dfn::SeverityField severity =
        warnings != 0 ? dfn::SeverityField::Shown : dfn::SeverityField::Left;
    std::string out = "[";
    const dfn::FaultReport gather = [&out, severity](const dfn::CheckError& finding) {
      if (out.size() > 1) {
        out.push_back(',');
      }
      out += dfn::faultLine(dfn::FaultFormat::Json, "dfncheck", finding, severity);
    };
    dfn::CheckContext context;
    dfn::checkText(context, std::string_view(text, size), std::string(path, pathSize), options,
                   gather);
    out.push_back(']');
    return mallocCopy(out);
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

// The C side of the WebAssembly module: the calls its JavaScript makes.
//
// dfn_check gathers every fault of one document, and the warnings asked for,
// through the library's checker; dfn_dump loads one document as dfndump loads
// a file, under the rule of a category; dfn_run runs one of the programs on
// the module's file system. dfn_dump and dfn_run send their standard output
// and standard error to two files. All run on the calling thread and leave
// nothing behind but what they return.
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
#include "app/json_lines.h"
#include "app/output.h"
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

// Standard output and standard error sent to two files while it lives; `ok`
// says whether both could be.
class Redirected {
 public:
  Redirected(const char* outPath, const char* errPath)
      : out_(redirect(STDOUT_FILENO, outPath)),
        err_(out_ < 0 ? -1 : redirect(STDERR_FILENO, errPath)) {}
  ~Redirected() {
    if (err_ >= 0) {
      restore(STDERR_FILENO, err_);
    }
    if (out_ >= 0) {
      restore(STDOUT_FILENO, out_);
    }
  }
  Redirected(const Redirected&) = delete;
  Redirected& operator=(const Redirected&) = delete;
  Redirected(Redirected&&) = delete;
  Redirected& operator=(Redirected&&) = delete;

  bool ok() const { return err_ >= 0; }

 private:
  int out_;
  int err_;
};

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
// bytes), its entries decoded under the rule of category `category` (-1 for
// none, the plain rule), and returns every fault as a JSON array of the objects
// `dfncheck --all --format=json` writes, NUL-terminated, in memory the caller
// gives back with free(); null when memory ran out. When `warnings` is not
// 0, the warnings named in the `namesSize` bytes at `names` (comma-separated;
// every warning when there are none) come between the faults in the order
// met, and each object has its severity, as with --warnings.
EMSCRIPTEN_KEEPALIVE char* dfn_check(const char* text, std::size_t size, const char* path,
                                     std::size_t pathSize, int category, int warnings,
                                     const char* names, std::size_t namesSize) {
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
    context.categoryNumber = category;
    dfn::checkText(context, std::string_view(text, size), std::string(path, pathSize), options,
                   gather);
    out.push_back(']');
    return mallocCopy(out);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Loads the `size` bytes at `text` as dfndump loads the script file `path`
// (`pathSize` bytes), its entries decoded under the rule of category
// `category` (-1 for none): the records, each line with that category, go to
// the file `outPath`; the first fault ends the load, its line (dfndump's text
// format) goes to `errPath` and no record is written. Returns the exit
// status dfndump would, -1 when the streams could not be set up or written,
// or -2 when memory ran out.
EMSCRIPTEN_KEEPALIVE int dfn_dump(const char* text, std::size_t size, const char* path,
                                  std::size_t pathSize, int category, const char* outPath,
                                  const char* errPath) {
  const Redirected streams(outPath, errPath);
  if (!streams.ok()) {
    return -1;
  }
  try {
    dfn::CheckContext context;
    context.categoryNumber = category;
    try {
      dfn::checkText(context, std::string_view(text, size), std::string(path, pathSize));
    } catch (const dfn::CheckError& fault) {
      dfn::writeErrorLine(dfn::faultLine(dfn::FaultFormat::Text, "dfndump", fault));
      return 1;
    }
    dfn::Output out(STDOUT_FILENO);
    dfn::SectionLineWriter writer;
    writer.write(out, category, context.sectionStore);
    out.flush();
    return 0;
  } catch (const std::bad_alloc&) {
    return -2;
  } catch (const dfn::OutputError&) {
    return -1;
  }
}

// Runs dfncheck (`program` 0) or dfndump (1) on the command line `argv`
// (`argc` words, the program's name first), its standard output written to
// the file `outPath` and its standard error to `errPath`; returns the exit
// status, or -1 when the streams could not be set up.
EMSCRIPTEN_KEEPALIVE int dfn_run(int program, int argc, const char* const* argv,
                                 const char* outPath, const char* errPath) {
  const Redirected streams(outPath, errPath);
  if (!streams.ok()) {
    return -1;
  }
  return program == 0 ? dfn::runDfncheck(argc, argv) : dfn::runDfndump(argc, argv);
}

}  // extern "C"

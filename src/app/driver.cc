#include "app/driver.h"

#include <unistd.h>

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/directory_modes.h"
#include "app/fault_lines.h"
#include "app/job_count.h"
#include "app/output.h"
#include "app/run_threads.h"
#include "datadir/file_status.h"
#include "datadir/store_clearing.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "script/faults.h"

namespace dfn {
namespace {

// Passes on what the run shows, but for the progress and success lines when
// they are not wanted.
class ShownReporter final : public Reporter {
 public:
  ShownReporter(Reporter& inner, bool quiet) : inner_(inner), quiet_(quiet) {}
  ~ShownReporter() override = default;
  ShownReporter(const ShownReporter&) = delete;
  ShownReporter& operator=(const ShownReporter&) = delete;
  ShownReporter(ShownReporter&&) = delete;
  ShownReporter& operator=(ShownReporter&&) = delete;

  void progress(std::string_view line) override {
    if (!quiet_) {
      inner_.progress(line);
    }
  }
  void checked(const CheckContext& context) override { inner_.checked(context); }
  void success(std::string_view line) override {
    if (!quiet_) {
      inner_.success(line);
    }
  }
  void finish() override { inner_.finish(); }
  void jsonFault(std::string_view line) override { inner_.jsonFault(line); }

 private:
  Reporter& inner_;
  bool quiet_;
};

// Writes `line`, a fault in `format`: json where the program writes it,
// the other formats on standard error. Raises OutputError.
void writeFaultLine(Reporter& reporter, FaultFormat format, std::string_view line) {
  if (format == FaultFormat::Json) {
    reporter.jsonFault(line);
  } else {
    writeErrorLine(line);
  }
}

// One run of the checks the command line asks for.
class Run {
 public:
  Run(const Program& program, const Options& options, Reporter& reporter, unsigned threads)
      : program_(program),
        options_(options),
        reporter_(reporter),
        executor_(threads),
        shown_(reporter, options.quiet || options.format == FaultFormat::Json) {
    if (auto* user = dynamic_cast<UsesRunThreads*>(&reporter)) {
      user->useThreads(executor_);
    }
  }

  // Raises the first fault; with --all, reports every fault and goes on.
  void checks() {
    const std::vector<std::string>& paths = options_.paths;
    if (paths.empty()) {
      throw CheckError(faults::requiresFileName(), FaultCode::Usage);
    }
    bool firstIsDirectory = false;
    bool firstChecked = false;  // its fault is reported
    try {
      firstIsDirectory = isDirectory(paths.front());
    } catch (const CheckError& fault) {
      if (!options_.all) {
        throw;
      }
      report(fault);
      firstChecked = true;
    }
    if (firstIsDirectory) {
      checkDirectory(paths);
      return;
    }
    for (std::size_t index = firstChecked ? 1 : 0; index < paths.size(); ++index) {
      checkInTurn(paths[index], index > 0);
    }
  }

  bool faulted() const { return faulted_; }

  // Writes one fault line. Raises OutputError.
  void report(const CheckError& fault) {
    faulted_ = true;
    writeFaultLine(reporter_, options_.format, faultLine(options_.format, program_.name, fault));
  }

 private:
  // Whether `path` names a directory. Raises "Does not exist: " and the
  // faults of the queries.
  static bool isDirectory(const std::string& path) {
    if (queryFileType(path, "exists") == FileType::NotFound) {
      throw CheckError(FaultCode::DoesNotExist, faults::doesNotExist(path), path);
    }
    return queryFileType(path, "status") == FileType::Directory;
  }

  // File mode: each path is checked as if it were the only one.
  void checkInTurn(const std::string& path, bool further) {
    if (!options_.all) {
      checkAlone(path, further);
      return;
    }
    try {
      checkAlone(path, further);
    } catch (const CheckError& fault) {
      report(fault);
    }
  }

  void checkAlone(const std::string& path, bool further) {
    if (further && isDirectory(path)) {
      throw CheckError(FaultCode::Usage, faults::directoryAmongFiles(path), path);
    }
    CheckContext context;
    if (options_.all) {
      const std::vector<CheckError> faults = checkFileAll(context, path);
      for (const CheckError& fault : faults) {
        report(fault);
      }
      if (!faults.empty()) {
        return;
      }
    } else {
      checkFile(context, path);
    }
    shown_.checked(context);
    shown_.success("No syntax errors detected in " + path);
  }

  // The directory modes: the category given, or all of them.
  void checkDirectory(const std::vector<std::string>& paths) {
    CheckContext context;
    const FaultReport gather = [this](const CheckError& fault) { report(fault); };
    const FaultReport* reportTo = options_.all ? &gather : nullptr;
    if (paths.size() >= 2) {  // further arguments are ignored
      checkOneCategory(context, paths.front(), paths[1], shown_, reportTo, executor_);
    } else {
      checkAllCategories(context, paths.front(), shown_, reportTo, executor_);
    }
    if (!faulted_) {
      shown_.success("No syntax errors detected ");
    }
    // The records go on every thread rather than one by one as the context goes.
    clearStore(context.sectionStore, executor_);
  }

  const Program& program_;
  const Options& options_;
  Reporter& reporter_;
  Executor executor_;  // the run's threads
  ShownReporter shown_;
  bool faulted_ = false;
};

// Ends a run at `fault`: what was already written stays, then the fault line
// (on standard error when the program's own stream fails).
int fail(Reporter& reporter, FaultFormat format, std::string_view line) noexcept {
  try {
    reporter.finish();
  } catch (...) {  // the fault to report is the one that ended the run
  }
  try {
    writeFaultLine(reporter, format, line);
  } catch (const OutputError& error) {
    if (!error.brokenPipe()) {
      writeErrorLine(line);
    }
  } catch (...) {
    writeErrorLine(line);
  }
  return 1;
}

// The same for a fault that is still to be put into its line; when that
// fails for want of memory, the message is written as it is.
int fail(Reporter& reporter, const Program& program, FaultFormat format,
         const CheckError& fault) noexcept {
  try {
    return fail(reporter, format, faultLine(format, program.name, fault));
  } catch (...) {
    return fail(reporter, FaultFormat::Text, fault.what());
  }
}

// The line of the fault that memory ran out, made before it can: writing it
// then needs none.
std::string outOfMemoryLine(const Program& program, FaultFormat format) {
  return faultLine(format, program.name,
                   CheckError(std::string(faults::kOutOfMemory), FaultCode::OutOfMemory));
}

// --help and --version: their text on standard output.
void writeInformation(const Program& program, Options::Action action) {
  Output out(STDOUT_FILENO);
  if (action == Options::Action::Help) {
    // Line by line: each with the system's line end.
    std::string_view usage = program.usage;
    while (!usage.empty()) {
      const std::size_t end = usage.find('\n');
      out.line(usage.substr(0, end));
      usage.remove_prefix(end == std::string_view::npos ? usage.size() : end + 1);
    }
  } else {
    out.line(versionLine(program));
  }
}

// Writes the fault of output that cannot be written, in `format`, on
// standard error; a reader that went away ends the run quietly.
void reportOutputFault(const Program& program, FaultFormat format,
                       const OutputError& error) noexcept {
  if (error.brokenPipe()) {
    return;
  }
  try {
    writeErrorLine(
        faultLine(format, program.name, CheckError(error.what(), FaultCode::CannotWriteOutput)));
  } catch (...) {
    writeErrorLine(error.what());
  }
}

// The run of the command line, up to closing the output; `format` becomes
// that of the options as soon as they are read.
int runUpToTheEnd(int argc, const char* const* argv, const Program& program, Reporter& reporter,
                  FaultFormat& format) noexcept {
  std::optional<std::string> outOfMemory;
  try {
    const Options options = parseOptions(argc, argv, program);
    format = options.format;
    outOfMemory = outOfMemoryLine(program, format);
    if (options.fault) {
      return fail(reporter, program, format, *options.fault);
    }
    if (options.action != Options::Action::Check) {
      writeInformation(program, options.action);
      return 0;
    }
    Run run(program, options, reporter, jobCount());
    run.checks();
    reporter.finish();
    return run.faulted() ? 1 : 0;
  } catch (const OutputError& error) {  // its fault goes to standard error
    reportOutputFault(program, format, error);
    return 1;
  } catch (const CheckError& fault) {
    return fail(reporter, program, format, fault);
  } catch (const std::bad_alloc&) {
    return outOfMemory ? fail(reporter, format, *outOfMemory)
                       : fail(reporter, FaultFormat::Text, faults::kOutOfMemory);
  } catch (const std::exception& error) {  // a fault of the system outside the checker's own
    try {
      return fail(reporter, program, format, CheckError(error.what(), FaultCode::FileSystem));
    } catch (...) {
      return fail(reporter, FaultFormat::Text, error.what());
    }
  } catch (...) {
    return fail(reporter, FaultFormat::Text, "Unknown error");
  }
}

}  // namespace

int runCommandLine(int argc, const char* const* argv, const Program& program, Reporter& reporter,
                   OutputAtEnd atEnd) noexcept {
  FaultFormat format = FaultFormat::Text;
  const int status = runUpToTheEnd(argc, argv, program, reporter, format);
  if (atEnd == OutputAtEnd::Kept) {
    return status;
  }
  const int error = closeOutput(STDOUT_FILENO);
  if (error == 0 || status != 0) {  // a run's own fault is the one reported
    return status;
  }
  try {
    reportOutputFault(program, format, OutputError(error));
  } catch (...) {  // no memory for the message
    writeErrorLine(faults::kOutOfMemory);
  }
  return 1;
}

}  // namespace dfn

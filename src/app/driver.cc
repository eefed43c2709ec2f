#include "app/driver.h"

#include <unistd.h>

#include <cstdint>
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
#include "app/standard_input.h"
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

// Counts what a check of file mode opened and loaded when it ends, however it
// ends: the script file, unless it could not be opened, and the sections its
// store holds then.
class FileCount {
 public:
  FileCount(RunTally& tally, const CheckContext& context) : tally_(tally), context_(context) {}
  ~FileCount() {
    tally_.scriptFiles += context_.scriptFilesOpened;
    tally_.sections += context_.sectionStore.size();
  }
  FileCount(const FileCount&) = delete;
  FileCount& operator=(const FileCount&) = delete;
  FileCount(FileCount&&) = delete;
  FileCount& operator=(FileCount&&) = delete;

 private:
  RunTally& tally_;
  const CheckContext& context_;
};

// Passes on what the directory modes show, and counts the sections of each
// category as it ends: a category begins (its progress line) before its store
// is emptied, and the last one ends with this reporter, however the check
// ends; then the script files the check opened.
class CategoryEnds final : public Reporter {
 public:
  CategoryEnds(Reporter& inner, RunTally& tally, const CheckContext& context)
      : inner_(inner), tally_(tally), context_(context) {}
  ~CategoryEnds() override {
    tally_.sections += context_.sectionStore.size();
    tally_.scriptFiles += context_.scriptFilesOpened;
  }
  CategoryEnds(const CategoryEnds&) = delete;
  CategoryEnds& operator=(const CategoryEnds&) = delete;
  CategoryEnds(CategoryEnds&&) = delete;
  CategoryEnds& operator=(CategoryEnds&&) = delete;

  void progress(std::string_view line) override {
    tally_.sections += context_.sectionStore.size();  // the category before, if any
    inner_.progress(line);
  }
  void checked(const CheckContext& context) override { inner_.checked(context); }
  void success(std::string_view line) override { inner_.success(line); }
  void finish() override { inner_.finish(); }
  void jsonFault(std::string_view line) override { inner_.jsonFault(line); }

 private:
  Reporter& inner_;
  RunTally& tally_;
  const CheckContext& context_;
};

// One run of the checks the command line asks for.
class Run {
 public:
  Run(const Program& program, const Options& options, Reporter& reporter, unsigned threads,
      RunTally& tally)
      : program_(program),
        options_(options),
        reporter_(reporter),
        executor_(threads),
        tally_(tally),
        shown_(reporter, options.quiet || options.format == FaultFormat::Json) {
    reporter.useThreads(executor_);
  }

  // Raises the first fault; with --all, reports every fault and goes on.
  // There is a path.
  void checks() {
    const std::vector<std::string>& paths = options_.paths;
    bool firstIsDirectory = false;
    bool firstChecked = false;  // its fault is reported
    try {
      firstIsDirectory = paths.front() != kStandardInputPath && isDirectory(paths.front());
    } catch (const CheckError& fault) {
      if (!options_.all) {
        throw;
      }
      report(fault);
      firstChecked = true;
    }
    if (firstIsDirectory) {
      if (options_.category) {  // a data directory's categories have their own rules
        throw CheckError(faults::categoryOptionWithDirectory(program_.name), FaultCode::Usage);
      }
      checkDirectory(paths);
      return;
    }
    for (std::size_t index = firstChecked ? 1 : 0; index < paths.size(); ++index) {
      checkInTurn(paths[index], index > 0);
    }
  }

  // The status of a run that the checks did not end: 1 for any fault, and
  // with --strict for any warning.
  int exitStatus() const {
    return tally_.faults > 0 || (options_.strict && tally_.warnings > 0) ? 1 : 0;
  }

 private:
  // Writes the line of `finding`, a fault or a warning. Raises OutputError.
  void report(const CheckError& finding) {
    if (finding.severity() == Severity::Warning) {
      ++tally_.warnings;
    } else {
      ++tally_.faults;
    }
    const SeverityField severity = options_.warnings ? SeverityField::Shown : SeverityField::Left;
    writeFaultLine(reporter_, options_.format,
                   faultLine(options_.format, program_.name, finding, severity));
  }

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

  // Checks `path`, or standard input for "-", under the rule of --category
  // (the plain one without it). With --all its records are shown whatever
  // its faults, since they are what the reading loaded.
  void checkAlone(const std::string& path, bool further) {
    const bool standardInput = path == kStandardInputPath;
    if (further && !standardInput && isDirectory(path)) {
      throw CheckError(FaultCode::Usage, faults::directoryAmongFiles(path), path);
    }
    CheckContext context;
    context.categoryNumber = options_.category.value_or(-1);
    const FileCount count(tally_, context);
    const std::uint64_t faultsBefore = tally_.faults;
    if (standardInput) {
      checkStandardInput(context);
    } else {
      checkOneFile(context, path, nullptr);
    }
    const bool clean = tally_.faults == faultsBefore;
    if (clean || options_.all) {
      shown_.checked(context);
    }
    if (clean) {
      shown_.success("No syntax errors detected in " + (standardInput ? options_.stdinName : path));
    }
  }

  // Standard input as a script file named by --stdin-name ("-" without it).
  void checkStandardInput(CheckContext& context) {
    const std::optional<std::string> text = readStandardInput();
    const std::string& name = options_.stdinName;
    if (!text) {
      throw CheckError(FaultCode::CannotRead, faults::cannotReadFile(name), name);
    }
    ++context.scriptFilesOpened;
    checkOneFile(context, name, &*text);
  }

  // Checks one file of file mode, or `text` as its content: its warnings
  // and, with --all, its faults reported, the first fault raised otherwise.
  void checkOneFile(CheckContext& context, const std::string& path, const std::string* text) {
    if (options_.warnings) {
      const CheckOptions asked{
          .allFaults = options_.all, .warnings = options_.warningCodes, .threads = 1};
      const FaultReport reported = [&](const CheckError& finding) { report(finding); };
      if (text != nullptr) {
        checkText(context, *text, path, asked, reported);
      } else {
        checkFile(context, path, asked, reported);
      }
    } else if (options_.all) {
      const std::vector<CheckError> found =
          text != nullptr ? checkTextAll(context, *text, path) : checkFileAll(context, path);
      for (const CheckError& fault : found) {
        report(fault);
      }
    } else if (text != nullptr) {
      checkText(context, *text, path);
    } else {
      checkFile(context, path);
    }
  }

  // The directory modes: the category given, or all of them.
  void checkDirectory(const std::vector<std::string>& paths) {
    CheckContext context;
    {
      CategoryEnds ends(shown_, tally_, context);
      checkCategoriesOf(context, paths, ends);
    }
    if (tally_.faults == 0) {
      shown_.success("No syntax errors detected ");
    }
    // The records go on every thread rather than one by one as the context goes.
    clearStore(context.sectionStore, executor_);
  }

  // The checks of the directory modes, with the findings file mode reports;
  // the script files they open are counted as the store fills.
  void checkCategoriesOf(CheckContext& context, const std::vector<std::string>& paths,
                         Reporter& shown) {
    const CheckOptions asked{.allFaults = options_.all,
                             .warnings = options_.warnings ? options_.warningCodes : WarningSet{},
                             .threads = executor_.threads()};
    const FaultReport reported = [this](const CheckError& finding) { report(finding); };
    if (paths.size() >= 2) {  // further arguments are ignored
      checkOneCategory(context, paths.front(), paths[1], shown, asked, reported, executor_);
    } else {
      checkAllCategories(context, paths.front(), shown, asked, reported, executor_);
    }
  }

  const Program& program_;
  const Options& options_;
  Reporter& reporter_;
  Executor executor_;  // the run's threads
  RunTally& tally_;
  ShownReporter shown_;
};

// How a run ends: the form of its fault lines, what it met, and whether its
// last line is the summary (dfncheck's text format with warnings and without
// --quiet, unless a usage fault or a reader that went away ended the run).
struct RunEnd {
  FaultFormat format = FaultFormat::Text;
  SeverityField severity = SeverityField::Left;
  RunTally tally;
  bool summary = false;
};

bool wantsSummary(const Program& program, const Options& options) {
  return program.gathers && options.warnings && !options.quiet &&
         options.format == FaultFormat::Text;
}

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

// The same for a fault that is still to be put into its line, which it
// counts; when that fails for want of memory, the message is written as it is.
int fail(Reporter& reporter, const Program& program, RunEnd& end,
         const CheckError& fault) noexcept {
  ++end.tally.faults;
  try {
    return fail(reporter, end.format, faultLine(end.format, program.name, fault, end.severity));
  } catch (...) {
    return fail(reporter, FaultFormat::Text, fault.what());
  }
}

// Ends a run given no path: its usage fault, and in the text format a
// second line that says where the usage is, for someone trying the program.
// Raises only std::bad_alloc, before anything is written.
void failWithoutPath(Reporter& reporter, const Program& program, RunEnd& end) {
  fail(reporter, program, end, CheckError(faults::requiresFileName(), FaultCode::Usage));
  if (end.format == FaultFormat::Text) {
    try {
      writeErrorLine(faults::seeHelp(program.name));
    } catch (...) {  // std::bad_alloc: the fault itself was written
    }
  }
}

// The line of the fault that memory ran out, made before it can: writing it
// then needs none.
std::string outOfMemoryLine(const Program& program, const RunEnd& end) {
  return faultLine(end.format, program.name,
                   CheckError(std::string(faults::kOutOfMemory), FaultCode::OutOfMemory),
                   end.severity);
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

// Writes the fault of output that cannot be written, in the run's form, on
// standard error, and counts it; a reader that went away ends the run
// quietly, without a summary.
void reportOutputFault(const Program& program, RunEnd& end, const OutputError& error) noexcept {
  if (error.brokenPipe()) {
    end.summary = false;
    return;
  }
  ++end.tally.faults;
  try {
    writeErrorLine(faultLine(end.format, program.name,
                             CheckError(error.what(), FaultCode::CannotWriteOutput), end.severity));
  } catch (...) {
    writeErrorLine(error.what());
  }
}

// The run of the command line, up to closing the output; `end` takes the
// form of the options as soon as they are read, and what the run meets.
int runUpToTheEnd(int argc, const char* const* argv, const Program& program, Reporter& reporter,
                  RunEnd& end) noexcept {
  std::optional<std::string> outOfMemory;
  try {
    const Options options = parseOptions(argc, argv, program);
    end.format = options.format;
    end.severity = options.warnings ? SeverityField::Shown : SeverityField::Left;
    outOfMemory = outOfMemoryLine(program, end);
    if (options.fault) {
      return fail(reporter, program, end, *options.fault);
    }
    if (options.action != Options::Action::Check) {
      writeInformation(program, options.action);
      return 0;
    }
    if (options.paths.empty()) {
      failWithoutPath(reporter, program, end);
      return 1;
    }
    end.summary = wantsSummary(program, options);
    Run run(program, options, reporter, jobCount(), end.tally);
    run.checks();
    reporter.finish();
    return run.exitStatus();
  } catch (const OutputError& error) {  // its fault goes to standard error
    reportOutputFault(program, end, error);
    return 1;
  } catch (const CheckError& fault) {
    if (fault.code() == FaultCode::Usage) {  // nothing was checked as asked
      end.summary = false;
    }
    return fail(reporter, program, end, fault);
  } catch (const std::bad_alloc&) {
    ++end.tally.faults;
    return outOfMemory ? fail(reporter, end.format, *outOfMemory)
                       : fail(reporter, FaultFormat::Text, faults::kOutOfMemory);
  } catch (const std::exception& error) {  // a fault of the system outside the checker's own
    try {
      return fail(reporter, program, end, CheckError(error.what(), FaultCode::FileSystem));
    } catch (...) {
      ++end.tally.faults;
      return fail(reporter, FaultFormat::Text, error.what());
    }
  } catch (...) {
    ++end.tally.faults;
    return fail(reporter, FaultFormat::Text, "Unknown error");
  }
}

// The summary line, when the run ends with one; without memory for it, none.
void writeSummary(const RunEnd& end) noexcept {
  if (!end.summary) {
    return;
  }
  try {
    writeErrorLine(summaryLine(end.tally));
  } catch (...) {  // std::bad_alloc: the faults were written, the count is what goes
  }
}

}  // namespace

namespace {

// Closes standard output at the end of a run that ended with `status`; a
// close that fails fails a run that had no fault.
int closeAtTheEnd(const Program& program, RunEnd& end, int status) noexcept {
  const int error = closeOutput(STDOUT_FILENO);
  if (error == 0 || status != 0) {  // a run's own fault is the one reported
    return status;
  }
  try {
    reportOutputFault(program, end, OutputError(error));
  } catch (...) {  // no memory for the message
    ++end.tally.faults;
    writeErrorLine(faults::kOutOfMemory);
  }
  return 1;
}

}  // namespace

int runCommandLine(int argc, const char* const* argv, const Program& program, Reporter& reporter,
                   OutputAtEnd atEnd) noexcept {
  RunEnd end;
  int status = runUpToTheEnd(argc, argv, program, reporter, end);
  if (atEnd == OutputAtEnd::Closed) {
    status = closeAtTheEnd(program, end, status);
  }
  writeSummary(end);
  return status;
}

}  // namespace dfn

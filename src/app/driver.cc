#include "app/driver.h"

#include <exception>
#include <new>
#include <string>

#include "app/directory_modes.h"
#include "app/output.h"
#include "datadir/file_status.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "script/faults.h"

namespace dfn {
namespace {

void runChecks(int argc, const char* const* argv, Reporter& reporter) {
  if (argc < 2) {
    throw CheckError(faults::requiresFileName(), FaultCode::Usage);
  }
  const std::string path = argv[1];
  if (queryFileType(path, "exists") == FileType::NotFound) {
    throw CheckError(FaultCode::DoesNotExist, faults::doesNotExist(path), path);
  }
  const bool directory = queryFileType(path, "status") == FileType::Directory;
  CheckContext context;
  if (!directory) {
    checkFile(context, path);  // further arguments are ignored in file mode
    reporter.checked(context);
    reporter.success("No syntax errors detected in " + path);
    return;
  }
  if (argc >= 3) {
    checkOneCategory(context, path, argv[2], reporter);
  } else {
    checkAllCategories(context, path, reporter);
  }
  reporter.success("No syntax errors detected ");
}

// Ends a failed run: what was already written stays, then the fault line.
int fail(Reporter& reporter, std::string_view message) noexcept {
  try {
    reporter.finish();
  } catch (...) {  // the fault to report is the one that ended the run
  }
  writeErrorLine(message);
  return 1;
}

}  // namespace

int runCommandLine(int argc, const char* const* argv, Reporter& reporter) noexcept {
  try {
    runChecks(argc, argv, reporter);
    reporter.finish();
    return 0;
  } catch (const OutputError& error) {
    if (!error.brokenPipe()) {
      writeErrorLine(error.what());
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return fail(reporter, faults::kOutOfMemory);
  } catch (const std::exception& error) {
    return fail(reporter, error.what());
  } catch (...) {
    return fail(reporter, "Unknown error");
  }
}

}  // namespace dfn

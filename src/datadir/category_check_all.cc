// The category check that goes on past its faults.
#include <string>
#include <vector>

#include "datadir/category_check.h"
#include "datadir/directory_walk.h"
#include "dfn/check.h"
#include "dfn/error.h"

namespace dfn {
namespace {

// The faults come back as one list, so `report` hears the first only after checkFileAll has
// returned; an empty list reports nothing.
void checkFileReporting(CheckContext& context, const std::string& path, const FaultReport& report) {
  for (const CheckError& fault : checkFileAll(context, path)) {
    report(fault);
  }
}

}  // namespace

void checkCategoryAll(CheckContext& context, std::string_view dataDirectory,
                      std::int32_t categoryNumber, const FaultReport& report) {
  checkCategoryAll(context, dataDirectory, categoryNumber, ".dfn", report);
}

void checkCategoryAll(CheckContext& context, std::string_view dataDirectory,
                      std::int32_t categoryNumber, std::string_view extension,
                      const FaultReport& report) {
  // Declared outside the try because `visit` holds it by reference through the whole walk.
  PriorityList priorityList;
  try {
    priorityList = startCategory(context, dataDirectory, categoryNumber, extension);
  } catch (const CheckError& fault) {  // nothing of the category can be checked
    report(fault);
    return;
  }
  std::vector<std::string> deferred;
  std::string upperName;
  const auto visit = [&](const std::string& path, std::string_view name) {
    ScriptFile kind = ScriptFile::None;
    try {
      kind = classifyEntry(path, name, extension, priorityList, upperName);
    } catch (const CheckError& fault) {
      // `kind` is still None here, so the faulty entry is neither checked nor deferred, and the
      // walk goes on.
      report(fault);
    }
    if (kind == ScriptFile::Deferred) {
      deferred.push_back(path);
    } else if (kind == ScriptFile::Now) {
      checkFileReporting(context, path, report);
    }
  };
  walkDirectory(context.categoryDirectory, visit, report);
  // Deferred files keep the order in which the walk met them: if it meets A, B, C and the list
  // names B, the checks run A, C, B.
  for (const std::string& path : deferred) {
    checkFileReporting(context, path, report);
  }
}

}  // namespace dfn

#include "datadir/category_check.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "datadir/category_table.h"
#include "datadir/check_pipeline.h"
#include "datadir/directory_listing.h"
#include "datadir/directory_walk.h"
#include "datadir/file_status.h"
#include "datadir/store_clearing.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "script/faults.h"
#include "text/text.h"

namespace dfn {
namespace {

// The part of `name` from its last "." on; a name whose only "." leads has none.
std::string_view extensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {};
  }
  return name.substr(dot);
}

}  // namespace

PriorityList startCategory(CheckContext& context, std::string_view dataDirectory,
                           std::int32_t categoryNumber, std::string_view extension,
                           unsigned threads) {
  if (!extension.starts_with('.')) {
    throw std::invalid_argument(faults::extensionWithoutDot(extension));
  }
  clearStore(context.sectionStore, threads);
  context.categoryNumber = categoryNumber;
  context.categoryDirectory = dataDirectory;
  const auto subdirectory = categorySubdirectory(categoryNumber);
  if (!subdirectory) {
    throw CheckError(faults::noSubdirectory(categoryNumber), FaultCode::NoCategory);
  }
  context.categoryDirectory = joinPath(dataDirectory, *subdirectory);
  const std::string& directory = context.categoryDirectory;
  if (queryFileType(directory, "exists") == FileType::NotFound) {
    throw CheckError(FaultCode::CategoryMissing, faults::categoryDirectoryMissing(directory),
                     directory);
  }
  return readPriorityList(context);
}

ScriptFile classifyEntry(const std::string& path, std::string_view name, std::string_view extension,
                         const PriorityList& priorityList, std::string& upperName,
                         std::uint64_t* bytes) {
  if (queryFileType(path, "status", bytes) != FileType::Regular) {
    return ScriptFile::None;
  }
  return classifyName(name, extension, priorityList, upperName);
}

ScriptFile classifyName(std::string_view name, std::string_view extension,
                        const PriorityList& priorityList, std::string& upperName) {
  if (extensionOf(name) != extension) {
    return ScriptFile::None;
  }
  upperName.assign(name);
  upperCaseInPlace(upperName);
  return priorityList.contains(upperName) ? ScriptFile::Deferred : ScriptFile::Now;
}

void checkCategory(CheckContext& context, std::string_view dataDirectory,
                   std::int32_t categoryNumber) {
  checkCategory(context, dataDirectory, categoryNumber, ".dfn");
}

namespace {

// Checks the script files of the category that startCategory began: the
// first fault raised, or, with `report`, every fault handed to it in the
// order of a one-thread run that raised none.
void checkFiles(CheckContext& context, const PriorityList& priorityList, std::string_view extension,
                unsigned threads, const FaultReport* report) {
  struct Deferred {
    std::string path;
    std::uint64_t bytes;
  };
  std::vector<Deferred> deferred;
  std::string upperName;
  // A program told of each filing hears of them on its own thread, in order.
  CheckPipeline pipeline(context, context.filed ? 1U : std::max(threads, 1U), report);
  // A fault of the walk comes after those of the files met before it.
  const auto walkFault = [&](const CheckError& fault) {
    pipeline.drain();
    (*report)(fault);
  };
  const auto visit = [&](const std::string& path, const ListedEntry& entry) {
    const std::string_view name = entry.name;
    // A script file the listing names regular is opened at once, without a
    // type query of its own: the open file's status tells the same. What
    // cannot be opened so is queried as any entry is, so that its faults
    // are those of the query.
    if (entry.isRegular &&
        classifyName(name, extension, priorityList, upperName) == ScriptFile::Now &&
        pipeline.addListed(path)) {
      return;
    }
    std::uint64_t bytes = 0;
    ScriptFile kind = ScriptFile::None;
    if (report == nullptr) {
      kind = classifyEntry(path, name, extension, priorityList, upperName, &bytes);
    } else {
      try {
        kind = classifyEntry(path, name, extension, priorityList, upperName, &bytes);
      } catch (const CheckError& fault) {
        walkFault(fault);
      }
    }
    switch (kind) {
      case ScriptFile::None:
        return;
      case ScriptFile::Deferred:
        deferred.push_back({path, bytes});
        return;
      case ScriptFile::Now:
        pipeline.add(path, bytes);
        return;
    }
  };
  const auto makeRoom = [&] { return pipeline.drain(); };
  if (report != nullptr) {
    walkDirectory(context.categoryDirectory, visit, walkFault, makeRoom);
  } else {
    try {
      walkDirectory(context.categoryDirectory, visit, makeRoom);
    } catch (...) {
      pipeline.drain();
      throw;
    }
  }
  for (const Deferred& file : deferred) {
    pipeline.add(file.path, file.bytes);
  }
  pipeline.drain();
}

}  // namespace

void checkCategory(CheckContext& context, std::string_view dataDirectory,
                   std::int32_t categoryNumber, std::string_view extension, unsigned threads) {
  const PriorityList priorityList =
      startCategory(context, dataDirectory, categoryNumber, extension, threads);
  checkFiles(context, priorityList, extension, threads, nullptr);
}

void checkCategoryAll(CheckContext& context, std::string_view dataDirectory,
                      std::int32_t categoryNumber, const FaultReport& report) {
  checkCategoryAll(context, dataDirectory, categoryNumber, ".dfn", report);
}

void checkCategoryAll(CheckContext& context, std::string_view dataDirectory,
                      std::int32_t categoryNumber, std::string_view extension,
                      const FaultReport& report, unsigned threads) {
  PriorityList priorityList;
  try {
    priorityList = startCategory(context, dataDirectory, categoryNumber, extension, threads);
  } catch (const CheckError& fault) {  // nothing of the category can be checked
    report(fault);
    return;
  }
  checkFiles(context, priorityList, extension, threads, &report);
}

}  // namespace dfn

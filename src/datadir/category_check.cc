#include "datadir/category_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "datadir/category_table.h"
#include "datadir/category_warnings.h"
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
  checkCategory(context, dataDirectory, categoryNumber, kScriptExtension);
}

namespace {

// What a category's check needs before it begins, found without touching
// the context: its directory (the data directory when the number has no
// subdirectory), its priority list, or the fault that leaves nothing of it
// to check.
struct CategoryStart {
  std::string directory;
  PriorityList priorityList;
  std::optional<CheckError> fault;
  PriorityMatches matches;  // with priority-name-unmatched asked for
};

// Reads the priority list of `start`'s directory into it, or the fault of
// its existence test; `failure` as readPriorityList gives it, ENOMEM with
// `outOfMemory` when memory ran out.
void readPriorityListOf(CategoryStart& start, int* failure, std::exception_ptr* outOfMemory,
                        std::vector<PriorityName>* named) {
  if (named != nullptr) {
    named->clear();
  }
  try {
    start.priorityList = readPriorityList(start.directory, failure, named);
  } catch (const CheckError& fault) {
    start.fault = fault;
  } catch (const std::bad_alloc&) {
    *failure = ENOMEM;
    *outOfMemory = std::current_exception();
  }
}

// The faults come in the order of the one-thread check: "No subdirectory
// defined for category number: ", "Data category directory does not exist: "
// and the file-system faults of the existence tests; the faults of the files
// of the category before, filed meanwhile, pass out of the call.
CategoryStart prepareCategory(CheckPipeline& pipeline, std::string_view dataDirectory,
                              std::int32_t categoryNumber, const WarningSet& warnings) {
  CategoryStart start{std::string(dataDirectory), {}, {}, {}};
  const auto subdirectory = categorySubdirectory(categoryNumber);
  if (!subdirectory) {
    start.fault.emplace(faults::noSubdirectory(categoryNumber), FaultCode::NoCategory);
    return start;
  }
  start.directory = joinPath(dataDirectory, *subdirectory);
  const std::string& directory = start.directory;
  try {
    if (queryFileType(directory, "exists") == FileType::NotFound) {
      start.fault.emplace(FaultCode::CategoryMissing, faults::categoryDirectoryMissing(directory),
                          directory);
      return start;
    }
  } catch (const CheckError& fault) {
    start.fault = fault;
    return start;
  }

  // The list is read while the pipeline may hold files of the category
  // before: when it cannot be read for want of descriptors or memory, they
  // are checked alone and it is read again. Their faults pass out of here.
  int failure = 0;
  std::exception_ptr outOfMemory;
  std::vector<PriorityName> names;
  std::vector<PriorityName>* named =
      warnings.has(FaultCode::PriorityNameUnmatched) ? &names : nullptr;
  readPriorityListOf(start, &failure, &outOfMemory, named);
  if (isShortage(failure) && pipeline.checkAlone()) {
    failure = 0;
    outOfMemory = nullptr;
    readPriorityListOf(start, &failure, &outOfMemory, named);
  }
  if (outOfMemory) {
    std::rethrow_exception(outOfMemory);
  }
  start.matches = PriorityMatches(start.directory, std::move(names));
  return start;
}

// Walks the category `start` found and adds its script files to `pipeline`,
// the priority-listed ones last. Without `report` a fault of the walk is
// raised after the files met before it are filed; with it, it is reported
// in its place and the walk goes on. The walk's `warnings` are added in
// their places.
void addFiles(CheckPipeline& pipeline, CategoryStart& start, std::string_view extension,
              const FaultReport* report, const WarningSet& warnings) {
  struct Deferred {
    std::string path;
    std::uint64_t bytes;
  };
  std::vector<Deferred> deferred;
  std::string upperName;
  const PriorityList& priorityList = start.priorityList;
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
        if (warnings.has(FaultCode::ExtensionNotRead) && hasCaseVariantExtension(name, extension) &&
            isRegularEntry(path, entry)) {
          pipeline.addWarnings({extensionNotRead(path, name)});
        }
        return;
      case ScriptFile::Deferred:
        start.matches.met(upperName);
        deferred.push_back({path, bytes});
        return;
      case ScriptFile::Now:
        pipeline.add(path, bytes);
        return;
    }
  };
  const auto makeRoom = [&] { return pipeline.checkAlone(); };
  if (report != nullptr) {
    walkDirectory(start.directory, visit, walkFault, makeRoom);
  } else {
    try {
      walkDirectory(start.directory, visit, makeRoom);
    } catch (...) {
      pipeline.drain();
      throw;
    }
  }
  pipeline.addWarnings(start.matches.unmatched());
  for (const Deferred& file : deferred) {
    pipeline.addDeferred(file.path, file.bytes);
  }
}

// Whether `numbers` are every category, in order: the check of a whole data
// directory, which alone can tell what lies outside the categories.
bool coversEveryCategory(std::span<const std::int32_t> numbers) {
  if (numbers.size() != kCategoryCount) {
    return false;
  }
  for (std::size_t at = 0; at < numbers.size(); ++at) {
    if (numbers[at] != static_cast<std::int32_t>(at)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void checkCategories(CheckContext& context, std::string_view dataDirectory,
                     std::span<const std::int32_t> numbers, std::string_view extension,
                     Executor& executor, const FaultReport* report, const CategorySteps& steps) {
  const CheckOptions options{report != nullptr, {}, executor.threads()};
  checkCategories(context, dataDirectory, numbers, extension, options, executor,
                  report != nullptr ? *report : FaultReport(), steps);
}

void checkCategories(CheckContext& context, std::string_view dataDirectory,
                     std::span<const std::int32_t> numbers, std::string_view extension,
                     const CheckOptions& options, Executor& executor, const FaultReport& report,
                     const CategorySteps& steps) {
  if (!extension.starts_with('.')) {
    throw std::invalid_argument(faults::extensionWithoutDot(extension));
  }
  // The faults reported while a category is filed are its own.
  bool clean = true;
  const FaultReport noting = [&](const CheckError& finding) {
    if (finding.severity() == Severity::Error) {
      clean = false;
    }
    report(finding);
  };
  const bool reporting = options.allFaults || !options.warnings.empty();
  const FaultReport* findingsTo = reporting ? &noting : nullptr;
  // Where the faults go that a check without allFaults raises.
  const FaultReport* reportTo = options.allFaults ? &noting : nullptr;
  std::optional<std::int32_t> begun;  // the category filed
  const auto endBegun = [&] {
    if (!begun) {
      return;
    }
    if (clean && steps.checked) {
      steps.checked(*begun);
    }
    if (steps.ended) {
      steps.ended(*begun);
    }
  };
  // The sections of the category before are destroyed while the next one is
  // filed: the clearing outlives the pipeline, whose workers may be emptying
  // its memories.
  ClearingBehind clearing(executor);
  CheckPipeline pipeline(context, executor, findingsTo, options);
  for (const std::int32_t number : numbers) {
    pipeline.makeRoomForCategory();
    CategoryStart start = prepareCategory(pipeline, dataDirectory, number, options.warnings);
    const bool walkable = !start.fault;
    pipeline.beginCategory(number, [&, number, directory = start.directory, fault = start.fault] {
      endBegun();
      begun = number;
      clean = true;
      if (steps.starting) {
        steps.starting(number);
      }
      clearing.clear(context.sectionStore);
      context.categoryNumber = number;
      context.categoryDirectory = directory;
      if (fault) {
        if (reportTo == nullptr) {
          throw CheckError(*fault);
        }
        (*reportTo)(*fault);
      }
    });
    if (walkable) {
      addFiles(pipeline, start, extension, reportTo, options.warnings);
    } else if (reportTo == nullptr) {
      break;  // the check ends at the fault
    }
  }
  pipeline.drain();
  endBegun();
  if (options.warnings.has(FaultCode::OutsideCategories) && coversEveryCategory(numbers)) {
    reportOutsideCategories(dataDirectory, extension, report);
  }
}

void checkCategories(CheckContext& context, std::string_view dataDirectory,
                     std::span<const std::int32_t> numbers, std::string_view extension,
                     unsigned threads, const FaultReport* report, const CategorySteps& steps) {
  Executor executor(threads);
  checkCategories(context, dataDirectory, numbers, extension, executor, report, steps);
}

void checkCategories(CheckContext& context, std::string_view dataDirectory,
                     std::span<const std::int32_t> numbers, std::string_view extension,
                     const CheckOptions& options, const FaultReport& report,
                     const CategorySteps& steps) {
  Executor executor(options.threads);
  checkCategories(context, dataDirectory, numbers, extension, options, executor, report, steps);
}

void checkCategory(CheckContext& context, std::string_view dataDirectory,
                   std::int32_t categoryNumber, std::string_view extension, unsigned threads) {
  Executor executor(threads);
  checkCategories(context, dataDirectory, {&categoryNumber, 1}, extension, executor, nullptr, {});
}

void checkCategory(CheckContext& context, std::string_view dataDirectory,
                   std::int32_t categoryNumber, const CheckOptions& options,
                   const FaultReport& report) {
  Executor executor(options.threads);
  checkCategories(context, dataDirectory, {&categoryNumber, 1}, kScriptExtension, options, executor,
                  report, {});
}

void checkCategoryAll(CheckContext& context, std::string_view dataDirectory,
                      std::int32_t categoryNumber, const FaultReport& report) {
  checkCategoryAll(context, dataDirectory, categoryNumber, kScriptExtension, report);
}

void checkCategoryAll(CheckContext& context, std::string_view dataDirectory,
                      std::int32_t categoryNumber, std::string_view extension,
                      const FaultReport& report, unsigned threads) {
  Executor executor(threads);
  checkCategories(context, dataDirectory, {&categoryNumber, 1}, extension, executor, &report, {});
}

}  // namespace dfn

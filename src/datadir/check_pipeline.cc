#include "datadir/check_pipeline.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "datadir/file_status.h"
#include "datadir/open_file_limit.h"
#include "dfn/error.h"
#include "script/check_source.h"
#include "script/faults.h"
#include "script/section_access.h"
#include "script/section_memory.h"
#include "text/shortage_seam.h"

namespace dfn {
namespace {

// Files held ahead of the one being filed, per thread, and their bytes in
// all: enough to keep every worker busy while one file is filed, little
// beside the records the store keeps anyway. Small files want the most;
// the count is the smallest past which they were checked no faster
// (docs/performance.md, "The files held ahead").
constexpr std::size_t kFilesAheadPerThread = 8;
constexpr std::uint64_t kBytesAhead = std::uint64_t{32} << 20U;
// The bytes held of a category that has not begun: as far as the memory the
// store has spare holds their records (about four bytes a byte). Its
// sections lie beside the whole store of the category before, and beyond
// that they would need fresh memory: at the end of the largest category,
// with nothing spare, holding a fixed amount of the next raised the peak of
// memory more than it sped the run (docs/performance.md).
constexpr std::uint64_t kRecordBytesPerByte = 4;

std::uint64_t bytesStarting(SectionStore& store) {
  return internal::SectionAccess::spareBytes(store) / kRecordBytesPerByte;
}

// How many files may be held open ahead: a quarter of the descriptors the
// process may open, so that the walk, the checks and whatever else the
// process runs keep theirs.
std::size_t filesAhead(unsigned threads) {
  const std::size_t wanted = threads > 1 ? kFilesAheadPerThread * threads : 1;
  const std::optional<std::size_t> limit = openFileLimit();
  return limit ? std::clamp<std::size_t>(*limit / 4, 1, wanted) : wanted;
}

// A file read until the pipeline stops: then it reads as ended.
class WatchedSource final : public ByteSource {
 public:
  WatchedSource(ByteSource& source, const std::atomic<bool>& stop) : source_(source), stop_(stop) {}
  std::ptrdiff_t read(std::span<char> buffer) override {
    return stop_.load(std::memory_order_relaxed) ? 0 : source_.read(buffer);
  }

 private:
  ByteSource& source_;
  const std::atomic<bool>& stop_;
};

CheckError cannotOpen(const std::string& path) {
  return {FaultCode::CannotOpen, faults::cannotOpenFile(path), path};
}

// Where a file checked ahead takes memory: as it begins, and as it files a
// section. Memory runs out there as the shortage seam says.
void allocationPoint(std::string_view path) {
  if (internal::seamFailure(internal::SeamCall::WorkerAllocation, path) != 0) {
    throw std::bad_alloc();
  }
}

// The sections of a file checked ahead, filed through allocationPoint();
// used only while a shortage seam is installed.
class SeamedFiler final : public SectionFiler {
 public:
  SeamedFiler(SectionFiler& filer, std::string_view path) : filer_(filer), path_(path) {}
  void file(std::string key, const DataSection& section) override {
    allocationPoint(path_);
    filer_.file(std::move(key), section);
  }

 private:
  SectionFiler& filer_;
  std::string_view path_;
};

}  // namespace

CheckPipeline::CheckPipeline(CheckContext& context, Executor& executor, const FaultReport* report)
    : CheckPipeline(context, executor, report,
                    CheckOptions{report != nullptr, {}, executor.threads()}) {}

CheckPipeline::CheckPipeline(CheckContext& context, Executor& executor, const FaultReport* report,
                             const CheckOptions& options)
    : context_(context),
      report_(report),
      options_(options),
      threads_(executor.threads()),
      jobs_(filesAhead(threads_)),
      ring_(executor, jobs_,
            [this](Job& /*job*/, std::size_t task, unsigned runner) { run(task, runner); }) {
  if (context_.filed && threads_ > 1) {
    for (unsigned each = 0; each < 2 * threads_; ++each) {
      Noting& noting = *noting_.emplace_back(std::make_unique<Noting>());
      noting.context.filed = [&noting](const FiledSection& filed) {
        noting.sections->noteLines(filed.headerLine, filed.endLine);
      };
    }
  }
}

CheckPipeline::~CheckPipeline() { cancelled_.store(true, std::memory_order_relaxed); }

bool CheckPipeline::mustFileFor(std::uint64_t bytes) const {
  if (added_ - filed_ == ring_.size() || (released_ && added_ > filed_)) {
    return true;
  }
  if (added_ > filed_ && bytesHeld_ + bytes > kBytesAhead) {
    return true;
  }
  return started_ && filed_ <= *started_ && bytesStarting_ + bytes > startingLimit_;
}

void CheckPipeline::makeRoom(std::uint64_t bytes) {
  while (mustFileFor(bytes)) {
    fileNext();
  }
}

void CheckPipeline::queue(Job& job, std::uint64_t bytes) {
  job.set = set_;
  job.opened = false;
  bytesHeld_ += bytes;
  if (started_ && filed_ <= *started_) {
    bytesStarting_ += bytes;
  }
  ++added_;
  ring_.add();
}

void CheckPipeline::makeRoomForCategory() {
  if (threads_ == 1) {
    drain();
    return;
  }
  while (!failed_ && started_ && filed_ <= *started_) {
    fileNext();
  }
}

void CheckPipeline::beginCategory(std::int32_t categoryNumber, std::function<void()> start) {
  makeRoomForCategory();
  makeRoom(0);
  if (released_) {  // everything added is filed: the new category is checked ahead again
    released_ = false;
    alone_.store(false, std::memory_order_relaxed);
  }
  set_ ^= 1U;
  decoding_[set_].categoryNumber = categoryNumber;
  for (unsigned runner = 0; runner < threads_ && !noting_.empty(); ++runner) {
    noting_[(set_ * threads_) + runner]->context.categoryNumber = categoryNumber;
  }
  Job& job = jobOf(added_);
  job.start = std::move(start);
  const bool idle = added_ == filed_;
  started_ = added_;
  bytesStarting_ = 0;
  startingLimit_ = bytesStarting(context_.sectionStore);
  queue(job, 0);
  if (idle) {
    fileNext();  // nothing to wait for: the store is emptied before memories are lent
  }
  // Taken here, on the store's thread, so that the workers only use them.
  // The set's last category has given its memories back (see fileNext).
  std::vector<std::shared_ptr<SectionMemory>>& memories = memories_[set_];
  memories.assign(threads_, nullptr);
  for (unsigned runner = 0; runner < threads_ && threads_ > 1; ++runner) {
    memories[runner] =
        internal::SectionAccess::lentMemory(context_.sectionStore, (set_ * threads_) + runner);
  }
}

void CheckPipeline::add(const std::string& path, std::uint64_t bytes) {
  makeRoom(bytes);
  Job& job = jobOf(added_);
  job.path = path;
  job.bytes = bytes;
  job.listed = false;
  job.file.emplace(path);
  // The files held ahead hold descriptors a one-thread run would not.
  if (!job.file->isOpen() && isShortage(job.file->openError()) && added_ > filed_) {
    putOffToItsTurn(job);
  }
  queue(job, bytes);
}

bool CheckPipeline::addListed(const std::string& path) {
  makeRoom(0);
  Job& job = jobOf(added_);
  job.file.emplace(path, FileSource::Opening::NoWait);
  std::optional<std::uint64_t> bytes = job.file->regularSize();
  if (bytes && mustFileFor(*bytes)) {
    // Room is made with the file closed: the files filed meanwhile, checked
    // again alone when they must be, find no descriptor held beside them.
    job.file.reset();
    makeRoom(*bytes);
    job.file.emplace(path, FileSource::Opening::NoWait);
    bytes = job.file->regularSize();
  }
  if (!bytes) {
    job.file.reset();
    return false;
  }
  job.path = path;
  job.bytes = *bytes;
  job.listed = false;
  queue(job, *bytes);
  return true;
}

void CheckPipeline::addDeferred(const std::string& path, std::uint64_t bytes) {
  add(path, bytes);
  jobOf(added_ - 1).listed = true;
}

void CheckPipeline::addWarnings(std::vector<CheckError> warnings) {
  if (warnings.empty()) {
    return;
  }
  makeRoom(0);
  Job& job = jobOf(added_);
  job.warnings = true;
  job.gathered = std::move(warnings);
  queue(job, 0);
}

bool CheckPipeline::drain() {
  const bool held = added_ > filed_;
  while (!failed_ && filed_ < added_) {
    fileNext();
  }
  return held;
}

bool CheckPipeline::checkAlone() {
  if (added_ == filed_) {
    return false;  // nothing held: the failure stands
  }
  alone_.store(true, std::memory_order_relaxed);
  return drain();
}

void CheckPipeline::run(std::size_t task, unsigned runner) {
  Job& job = jobOf(task);
  if (job.start || job.warnings || job.inTurn) {
    return;  // run when filed
  }
  if (alone_.load(std::memory_order_relaxed)) {
    job.inTurn = true;
    return;
  }
  // The file next in turn goes straight into the store. With nothing held
  // beside it, as on one thread, a shortage is its fault. Otherwise a
  // shortage has it checked again in its turn, and the sections it filed
  // before would then be met again, as replaced and by `filed`: where those
  // are told, such a file is checked as the files ahead are.
  if (runner == 0 && task == filed_) {  // on the adding thread: its own counts
    const bool nothingHeld = added_ == task + 1;
    const bool refilingShows = context_.filed || options_.warnings.has(FaultCode::SectionReplaced);
    if (nothingHeld || !refilingShows) {
      checkIntoStore(job, nothingHeld);
      return;
    }
  }
  checkOnWorker(job, runner);
}

template <typename CheckLines>
bool CheckPipeline::checkFile(Job& job, const CheckLines& checkLines) {
  if (!job.file) {
    job.file.emplace(job.path);  // released ahead: opened anew
  }
  if (!job.file->isOpen()) {
    keep(job, cannotOpen(job.path));  // a shortage where others were held was put off when added
    return false;
  }
  job.opened = true;
  bool shortage = false;
  try {
    WatchedSource source(*job.file, cancelled_);
    checkLines(source);
    // A gathered read error that more descriptors or memory may cure.
    shortage = options_.allFaults && isShortage(job.file->readError());
  } catch (const std::bad_alloc&) {
    shortage = true;
    job.fault = std::current_exception();
  } catch (...) {
    shortage = isShortage(job.file->readError());
    job.fault = std::current_exception();
  }
  job.file.reset();
  return shortage;
}

void CheckPipeline::checkOnWorker(Job& job, unsigned runner) {
  job.gathered.clear();  // those of the file filed from this place before
  bool shortage = false;
  try {
    job.sections.useMemory(memories_[job.set][runner]);
    shortage = checkFile(job, [&](ByteSource& source) {
      const CheckContext* decoding = &decoding_[job.set];
      if (!noting_.empty()) {  // the lines of each filing are noted for `filed`
        Noting& noting = *noting_[(job.set * threads_) + runner];
        noting.sections = &job.sections;
        decoding = &noting.context;
      }
      if (options_.warnings.has(FaultCode::SectionReplaced)) {
        job.sections.watchReplacements(&job.gathered);
      }
      if (internal::installedShortageSeam.load(std::memory_order_relaxed) == nullptr) {
        checkSourceOf(job, *decoding, job.sections, source);
        return;
      }
      allocationPoint(job.path);
      SeamedFiler filer(job.sections, job.path);
      checkSourceOf(job, *decoding, filer, source);
    });
  } catch (const std::bad_alloc&) {
    shortage = true;  // keeping the fault ran short too
  }
  if (shortage) {
    putOffToItsTurn(job);
  }
}

void CheckPipeline::checkSourceOf(Job& job, const CheckContext& decoding, SectionFiler& filer,
                                  ByteSource& source) {
  if (options_.warnings.empty()) {
    checkSource(decoding, filer, source, job.path, options_.allFaults ? &job.gathered : nullptr);
  } else {
    checkSource(decoding, filer, source, job.path, options_, job.gathered);
  }
}

void CheckPipeline::putOffToItsTurn(Job& job) {
  job.inTurn = true;
  job.opened = false;
  job.file.reset();
  job.sections.clear();
  job.fault = nullptr;
  job.gathered.clear();
  alone_.store(true, std::memory_order_relaxed);
}

void CheckPipeline::keep(Job& job, CheckError fault) const {
  if (options_.allFaults) {
    job.gathered.push_back(std::move(fault));
  } else {
    job.fault = std::make_exception_ptr(std::move(fault));
  }
}

// Sections filed before a shortage put the check off are filed again in its
// turn, the same and in the same order: the store ends as if filed once.
void CheckPipeline::checkIntoStore(Job& job, bool alone) {
  job.gathered.clear();
  bool shortage = false;
  try {
    shortage = checkFile(job, [&](ByteSource& source) {
      if (options_.warnings.has(FaultCode::SectionReplaced)) {
        WatchedStoreFiler filer(context_.sectionStore, replacements_, job.listed, job.gathered);
        checkSourceOf(job, context_, filer, source);
      } else if (!options_.warnings.empty()) {
        checkSource(context_, source, job.path, options_, job.gathered);
      } else {
        checkSource(context_, source, job.path, options_.allFaults ? &job.gathered : nullptr);
      }
    });
  } catch (const std::bad_alloc&) {
    job.fault = std::current_exception();  // keeping the fault ran short
    shortage = true;
  }
  if (shortage && !alone) {
    putOffToItsTurn(job);
  }
}

void CheckPipeline::releaseHeld(std::size_t from) {
  for (; awaited_ < added_; ++awaited_) {
    ring_.await(awaited_);
  }
  for (std::size_t task = from; task < added_; ++task) {
    Job& held = jobOf(task);
    if (!held.start && !held.warnings) {  // nothing read: kept as it is
      putOffToItsTurn(held);
    }
  }
  released_ = true;
}

void CheckPipeline::fileNext() {
  const std::size_t task = filed_;
  if (task == awaited_) {
    ring_.await(task);
    ++awaited_;
  }
  Job& job = jobOf(task);
  if (job.warnings) {
    ++filed_;
    job.warnings = false;
    const std::vector<CheckError> warnings = std::exchange(job.gathered, {});
    try {
      for (const CheckError& warning : warnings) {
        (*report_)(warning);
      }
    } catch (...) {
      failed_ = true;
      throw;
    }
    return;
  }
  if (job.start) {
    ++filed_;
    replacements_.clear();
    // The category before is filed whole: its set's memories are the
    // store's alone again, to be reused when the start empties it.
    for (std::shared_ptr<SectionMemory>& memory : memories_[job.set ^ 1U]) {
      memory.reset();
    }
    const std::function<void()> start = std::exchange(job.start, nullptr);
    try {
      start();
    } catch (...) {
      failed_ = true;
      throw;
    }
    return;
  }
  if (!released_ && alone_.load(std::memory_order_relaxed)) {
    releaseHeld(task);
  }
  if (job.inTurn) {
    job.inTurn = false;
    checkIntoStore(job, true);  // nothing is held ahead
  }
  ++filed_;
  bytesHeld_ -= job.bytes;
  if (job.opened) {
    ++context_.scriptFilesOpened;
  }
  const std::exception_ptr fault = std::exchange(job.fault, nullptr);
  // Left in the job after they are reported: the next check of its place
  // empties it, on a worker, where a file's many warnings are released.
  std::vector<CheckError>& gathered = job.gathered;
  try {
    if (options_.warnings.has(FaultCode::SectionReplaced)) {
      job.sections.addStoreReplacements(context_.sectionStore, replacements_, job.path, job.listed,
                                        gathered);
      replacements_.filed(job.path, job.listed);
    }
    job.sections.fileInto(context_.sectionStore, context_.filed);
    job.sections.useMemory(nullptr);  // the memory is not held past its category
    for (const CheckError& each : gathered) {
      (*report_)(each);
    }
  } catch (...) {
    failed_ = true;
    throw;
  }
  if (fault) {
    failed_ = true;
    std::rethrow_exception(fault);
  }
}

}  // namespace dfn

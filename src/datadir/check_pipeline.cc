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

}  // namespace

CheckPipeline::CheckPipeline(CheckContext& context, Executor& executor, const FaultReport* report)
    : context_(context),
      report_(report),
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
  if (added_ - filed_ == ring_.size()) {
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
  job.file.emplace(path);
  // The files held ahead hold descriptors a one-thread run would not.
  if (!job.file->isOpen() && isShortage(job.file->openError()) && drain()) {
    job.file.emplace(path);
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
  queue(job, *bytes);
  return true;
}

bool CheckPipeline::drain() {
  const bool held = added_ > filed_;
  while (!failed_ && filed_ < added_) {
    fileNext();
  }
  return held;
}

void CheckPipeline::run(std::size_t task, unsigned runner) {
  Job& job = jobOf(task);
  if (job.start) {
    return;  // run when filed
  }
  if (runner == 0 && task == filed_) {
    // The file next in turn goes straight into the store; what the calling
    // thread lacks while workers hold their share is checked again alone.
    checkIntoStore(job, !ring_.hasWorkers());
  } else {
    checkOnWorker(job, runner);
  }
}

void CheckPipeline::checkOnWorker(Job& job, unsigned runner) {
  try {
    job.sections.useMemory(memories_[job.set][runner]);
    if (!job.file) {
      job.file.emplace(job.path);  // checked again: opened anew
    }
    if (!job.file->isOpen()) {
      job.retry = isShortage(job.file->openError());
      if (!job.retry) {
        keep(job, cannotOpen(job.path));
      }
    } else {
      WatchedSource source(*job.file, cancelled_);
      const CheckContext* decoding = &decoding_[job.set];
      if (!noting_.empty()) {  // the lines of each filing are noted for `filed`
        Noting& noting = *noting_[(job.set * threads_) + runner];
        noting.sections = &job.sections;
        decoding = &noting.context;
      }
      checkSource(*decoding, job.sections, source, job.path, gatheredOf(job));
      // A gathered read error that more descriptors or memory may cure.
      job.retry = report_ != nullptr && isShortage(job.file->readError());
    }
  } catch (const std::bad_alloc&) {
    job.retry = true;
  } catch (...) {
    job.retry = job.file && isShortage(job.file->readError());
    if (!job.retry) {
      job.fault = std::current_exception();
    }
  }
  if (job.retry) {
    job.sections.clear();
    job.gathered.clear();
  }
  job.file.reset();
}

void CheckPipeline::keep(Job& job, CheckError fault) {
  if (report_ != nullptr) {
    job.gathered.push_back(std::move(fault));
  } else {
    job.fault = std::make_exception_ptr(std::move(fault));
  }
}

void CheckPipeline::checkIntoStore(Job& job, bool final) {
  try {
    if (!job.file) {
      job.file.emplace(job.path);
    }
    if (!job.file->isOpen()) {
      job.retry = !final && isShortage(job.file->openError());
      if (!job.retry) {
        keep(job, cannotOpen(job.path));
      }
    } else {
      WatchedSource source(*job.file, cancelled_);
      checkSource(context_, source, job.path, gatheredOf(job));
      if (report_ != nullptr && !final && isShortage(job.file->readError())) {
        job.retry = true;  // a gathered read error, checked again alone
        job.gathered.clear();
      }
    }
  } catch (const std::bad_alloc&) {
    job.retry = !final;
    if (final) {
      job.fault = std::current_exception();
    }
  } catch (...) {
    job.retry = !final && job.file && isShortage(job.file->readError());
    if (!job.retry) {
      job.fault = std::current_exception();
    }
  }
  job.file.reset();
}

void CheckPipeline::fileNext() {
  const std::size_t task = filed_;
  ring_.await(task);
  Job& job = jobOf(task);
  if (job.start) {
    ++filed_;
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
  if (job.retry) {
    checkAgainAlone(job);
  }
  ++filed_;
  bytesHeld_ -= job.bytes;
  const std::exception_ptr fault = std::exchange(job.fault, nullptr);
  const std::vector<CheckError> gathered = std::exchange(job.gathered, {});
  try {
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

// As the file's turn in a one-thread run: no worker runs, the files held
// ahead give back their descriptors and their records (they are checked
// again later), and the file is checked on this thread.
void CheckPipeline::checkAgainAlone(Job& job) {
  ring_.pool().exclusively([&] {
    for (std::size_t later = filed_ + 1; later < added_; ++later) {
      Job& held = jobOf(later);
      if (held.file && held.file->isOpen()) {
        held.file.reset();
      }
      held.sections.clear();
      held.fault = nullptr;
      held.gathered.clear();
      held.retry = false;
    }
    ring_.pool().rerunFrom(filed_ + 1);
    job.retry = false;
    job.sections.clear();
    job.gathered.clear();
    checkIntoStore(job, true);
  });
}

}  // namespace dfn

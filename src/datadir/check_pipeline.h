// The checking of a category's script files on several threads, with the
// result of checking them one after another on one.
//
// Files are added in the order a one-thread run checks them. Each is opened
// at once, on the adding thread, so that opening happens where the walk is,
// as in a one-thread run; workers read and check the opened files ahead,
// each into sections of its own, and the adding thread files those in the
// context's store strictly in the order the files were added. The first
// fault in that order is raised, after the sections its file filed before
// it; nothing after it is reported, though a worker may have found it.
//
// What fails ahead of its turn only because files are held ahead (too many
// descriptors open, memory exhausted) is no fault. At the first such
// shortage nothing more is checked ahead: when the adding thread comes to
// file the first file not filed yet, it waits for the workers, releases
// every file held (its descriptor, its sections, its faults) and checks
// each again on its own in its turn, and so every file added until the
// next category begins, as a one-thread run checks them. A shortage met
// with nothing held beside the file is its fault, as on one thread. The
// files held ahead are bounded in number (a few per thread, and a quarter
// of the descriptors the process may open) and in bytes.
//
// Several categories may pass through one pipeline, one after another: each
// begins with a step, run on the adding thread when every file added before
// it is filed, that makes the store and the context the new category's. The
// files of one category may be read and checked while the one before is
// still filed and, in its step, handed on; they are filed after it. Each
// category's sections are made in one of two sets of the store's memories,
// the set the category two before used, so that emptying the store at a
// step gives back the memories of the category it ends whole. At most one
// category is added ahead of the one being filed, and before it begins it
// holds files only as far as the store's spare memory holds their records.
//
// With one thread no worker is started: each file is checked into the store
// on the calling thread before the next one is opened, and a category begins
// once the one before is filed.
#ifndef DFN_DATADIR_CHECK_PIPELINE_H
#define DFN_DATADIR_CHECK_PIPELINE_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "concurrency/ordered_ring.h"
#include "datadir/category_warnings.h"
#include "datadir/file_sections.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/records.h"
#include "text/byte_source.h"

namespace dfn {

class SectionMemory;

class CheckPipeline {
 public:
  // Checks with the threads of `executor`, the calling one included, into
  // the context's store; files are added once a category has begun
  // (beginCategory), and checked under its number. With `report`,
  // every fault of every file is gathered (checkFileAll) and handed to it
  // when the file is filed, in the order the files were added, instead of
  // the first being raised; then only std::bad_alloc and what `report`
  // raises are raised.
  CheckPipeline(CheckContext& context, Executor& executor, const FaultReport* report = nullptr);
  // The same, with the warnings of `options` (those of the files, and
  // section-replaced across them) handed to `report` as they are filed, in
  // the order of the reading, and every fault too with allFaults; without
  // it the first fault is raised after the findings before it were handed
  // on. `report` must be given when anything is to be reported. The
  // threads are the executor's, whatever `options` says.
  CheckPipeline(CheckContext& context, Executor& executor, const FaultReport* report,
                const CheckOptions& options);
  // Stops the workers; files not filed yet go unchecked.
  ~CheckPipeline();
  CheckPipeline(const CheckPipeline&) = delete;
  CheckPipeline& operator=(const CheckPipeline&) = delete;
  CheckPipeline(CheckPipeline&&) = delete;
  CheckPipeline& operator=(CheckPipeline&&) = delete;

  // Opens the script file `path` of `bytes` bytes and queues it. May first
  // file files added before it, and so raise their faults.
  void add(const std::string& path, std::uint64_t bytes);
  // The same for a file the priority list held back.
  void addDeferred(const std::string& path, std::uint64_t bytes);
  // Queues `warnings`, reported in their turn as a file's findings are.
  void addWarnings(std::vector<CheckError> warnings);
  // Opens `path`, which its directory listing names a regular file, and
  // queues it with the size the open file's status gives, as add() would
  // after the path's own type query. Returns false, queuing nothing, when it
  // cannot be opened or is no regular file: the caller then queries the
  // path's type, as for any entry, and acts on that.
  bool addListed(const std::string& path);
  // Begins category `categoryNumber`: the files added from now on are
  // checked under its number, and `start` runs on this thread, in its turn,
  // before the first of them is filed (it empties the store for them). The
  // files of the category before the current one are filed first, and with
  // one thread every file added. What `start` raises passes out of the call
  // that filed it, as a file's fault does.
  void beginCategory(std::int32_t categoryNumber, std::function<void()> start);
  // Files what must be filed before another category may begin: the
  // category before the one added, and with one thread every file added.
  // beginCategory() does it first; a caller that looks at the next category
  // before it begins calls it before that.
  void makeRoomForCategory();
  // Files every file added, in order, and raises the first fault. Returns
  // whether any file was still held. Does nothing once a fault was raised.
  bool drain();
  // For a call made beside the pipeline (a listing, a priority list) that
  // failed for want of descriptors or memory: stops checking ahead until the
  // next category begins and files every file held, each checked again on
  // this thread in its turn, as drain() does. Returns whether any file was
  // held: the call is then made again, with nothing held beside it.
  bool checkAlone();

 private:
  struct Job {
    std::function<void()> start;  // set: no file, the start of a category
    unsigned set = 0;             // of memories_ and decoding_
    std::string path;
    std::uint64_t bytes = 0;
    std::optional<FileSource> file;  // opened when added; closed once read
    FileSections sections;           // filed by a worker
    std::exception_ptr fault;
    std::vector<CheckError> gathered;  // with a report: the file's findings, in order
    bool inTurn = false;               // checked when filed, on the adding thread
    bool opened = false;               // the file was opened, and counts when filed
    bool listed = false;               // a file the priority list held back
    bool warnings = false;             // set: no file, only `gathered` to report
  };

  // Files files added until a new one fits: a free place among the files
  // held ahead, and `bytes` more within the bytes held ahead (and within
  // those held of a category not begun yet).
  void makeRoom(std::uint64_t bytes);
  bool mustFileFor(std::uint64_t bytes) const;
  // Queues the job made at jobOf(added_), of `bytes` bytes.
  void queue(Job& job, std::uint64_t bytes);
  void run(std::size_t task, unsigned runner);
  void checkOnWorker(Job& job, unsigned runner);
  // `alone`: nothing is held beside the file, and a shortage is its fault.
  void checkIntoStore(Job& job, bool alone);
  // Checks the open file of `job` with `checkLines`, keeping its fault;
  // returns whether it failed for want of descriptors or memory.
  template <typename CheckLines>
  bool checkFile(Job& job, const CheckLines& checkLines);
  // A check ahead of its turn that ran short: the file is checked again in
  // its turn, and nothing more ahead.
  void putOffToItsTurn(Job& job);
  void fileNext();
  // Once nothing is checked ahead: waits for every task added and releases
  // what the files from `from` on hold, to be checked again in their turn.
  void releaseHeld(std::size_t from);
  Job& jobOf(std::size_t task) { return ring_.place(task); }
  // Raises `fault` on the adding thread: kept for its turn, or gathered.
  void keep(Job& job, CheckError fault) const;
  // Checks the open `source` of `job` with `filer`, under `decoding`.
  void checkSourceOf(Job& job, const CheckContext& decoding, SectionFiler& filer,
                     ByteSource& source);

  CheckContext& context_;
  const FaultReport* report_;
  CheckOptions options_;
  ReplacementWarnings replacements_;
  unsigned threads_;
  // By set: the category number, for the workers to read, and the memories
  // the runners make their sections in.
  std::array<CheckContext, 2> decoding_;
  // When the context's `filed` is set, the workers' contexts instead, by set
  // and runner: each notes the lines of the sections it files in the
  // sections of the file its runner checks, for fileInto() to tell `filed`.
  struct Noting {
    CheckContext context;
    FileSections* sections = nullptr;
  };
  std::vector<std::unique_ptr<Noting>> noting_;
  std::array<std::vector<std::shared_ptr<SectionMemory>>, 2> memories_;
  std::vector<Job> jobs_;               // the places of ring_
  unsigned set_ = 0;                    // of the files added
  std::optional<std::size_t> started_;  // the task that began the category added
  std::uint64_t bytesStarting_ = 0;     // held of the category added, before its start is filed
  std::uint64_t startingLimit_ = 0;     // the most bytesStarting_ may reach
  std::size_t added_ = 0;
  std::size_t filed_ = 0;
  std::size_t awaited_ = 0;  // tasks below it have been awaited
  // Set at a shortage ahead, on any thread: the workers check nothing more.
  std::atomic<bool> alone_ = false;
  bool released_ = false;  // alone_ seen: nothing is held ahead any more
  std::uint64_t bytesHeld_ = 0;
  bool failed_ = false;
  std::atomic<bool> cancelled_ = false;
  OrderedRing<Job> ring_;  // last: stopped before the jobs go
};

}  // namespace dfn

#endif  // DFN_DATADIR_CHECK_PIPELINE_H

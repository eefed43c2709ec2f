// Runs short of descriptors and memory at every call a small data tree makes:
// a shortage met while files are held ahead changes nothing the check
// reports or files, and one met alone is the fault of the file, listing or
// list it struck, as on one thread. Each run is made with the faults alone
// and with every warning beside them, whose order across files is the
// order the files are filed in.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "datadir/category_check.h"
#include "dfn/error.h"
#include "dfn/records.h"
#include "script/faults.h"
#include "support/run_program.h"
#include "support/sanitizers.h"
#include "support/temp_tree.h"
#include "text/shortage_seam.h"

namespace dfn::testing {
namespace {

using internal::SeamCall;

// Each call of one kind on one path, counted from 1; reads from the last
// opening of the path, so that a file checked again reads as it did.
struct CallId {
  SeamCall call = SeamCall::Open;
  std::string path;
  std::size_t occurrence = 0;
  // NOLINTNEXTLINE(modernize-use-nullptr): the defaulted comparison
  friend auto operator<=>(const CallId&, const CallId&) = default;
};

class CallCounter {
 public:
  CallId next(SeamCall call, std::string_view path) {
    CallId id{call, std::string(path), 0};
    std::size_t& reads = readsSinceOpen_[id.path];
    if (call == SeamCall::Open) {
      reads = 0;
    }
    id.occurrence = call == SeamCall::Read ? ++reads : ++counts_[{call, id.path}];
    return id;
  }

 private:
  std::map<std::string, std::size_t> readsSinceOpen_;
  std::map<std::pair<SeamCall, std::string>, std::size_t> counts_;
};

std::string nameOf(SeamCall call) {
  switch (call) {
    case SeamCall::Open:
      return "open";
    case SeamCall::Read:
      return "read";
    case SeamCall::WorkerAllocation:
      return "worker allocation";
  }
  return "?";
}

// Fails one call of the run, chosen by its number among the calls of its
// kind (`nth`) or by what it is (`id`), with `error`; counts them all.
class PlannedShortage final : public internal::ShortageSeam {
 public:
  PlannedShortage(SeamCall call, std::size_t nth, int error)
      : call_(call), nth_(nth), error_(error) {
    internal::installShortageSeam(this);
  }
  PlannedShortage(CallId id, int error) : call_(id.call), id_(std::move(id)), error_(error) {
    internal::installShortageSeam(this);
  }
  ~PlannedShortage() override { internal::installShortageSeam(nullptr); }
  PlannedShortage(const PlannedShortage&) = delete;
  PlannedShortage& operator=(const PlannedShortage&) = delete;
  PlannedShortage(PlannedShortage&&) = delete;
  PlannedShortage& operator=(PlannedShortage&&) = delete;

  int fails(SeamCall call, std::string_view path) override {
    const std::scoped_lock lock(mutex_);
    CallId id = counter_.next(call, path);
    const bool chosen = call == call_ && (++count_, id_ ? id == *id_ : count_ == nth_);
    if (!chosen) {
      open_ += call == SeamCall::Open ? 1 : 0;
      return 0;
    }
    // A read is made on something open.
    failedBeside_ = open_ > (call == SeamCall::Read ? 1U : 0U);
    failed_ = std::move(id);
    return error_;
  }
  void closed() override {
    const std::scoped_lock lock(mutex_);
    --open_;
  }

  std::size_t count() const { return count_; }
  // The call that failed, if the run made it.
  const std::optional<CallId>& failed() const { return failed_; }
  // Whether it failed while another file or directory was open: something
  // held beside it, which a one-thread check gives back too.
  bool failedBeside() const { return failedBeside_; }

 private:
  std::mutex mutex_;
  SeamCall call_;
  std::size_t nth_ = 0;
  std::optional<CallId> id_;
  int error_;
  std::size_t count_ = 0;
  CallCounter counter_;
  std::size_t open_ = 0;
  std::optional<CallId> failed_;
  bool failedBeside_ = false;
};

// At most `limit` files and directories open at once, as a process's limit
// of descriptors allows: an open past it fails with EMFILE. With
// `failingRead`, that read (counted from 1) fails with ENOMEM; with
// `readsAlone`, every read made while anything else is open does, as if
// memory held only one file's reading.
class DescriptorLimit final : public internal::ShortageSeam {
 public:
  explicit DescriptorLimit(std::size_t limit, std::size_t failingRead = 0, bool readsAlone = false)
      : limit_(limit), failingRead_(failingRead), readsAlone_(readsAlone) {
    internal::installShortageSeam(this);
  }
  ~DescriptorLimit() override { internal::installShortageSeam(nullptr); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  DescriptorLimit(DescriptorLimit&&) = delete;
  DescriptorLimit& operator=(DescriptorLimit&&) = delete;

  int fails(SeamCall call, std::string_view path) override {
    const std::scoped_lock lock(mutex_);
    CallId id = counter_.next(call, path);
    if (call == SeamCall::Read) {
      if (readsAlone_ && open_ > 1) {
        ++refused_;
        return ENOMEM;
      }
      if (++reads_ != failingRead_) {
        return 0;
      }
      failed_ = std::move(id);
      return ENOMEM;
    }
    if (call != SeamCall::Open) {
      return 0;
    }
    if (open_ == limit_) {
      ++refused_;
      return EMFILE;
    }
    ++open_;
    return 0;
  }
  void closed() override {
    const std::scoped_lock lock(mutex_);
    --open_;
  }

  std::size_t refused() const { return refused_; }
  std::size_t reads() const { return reads_; }
  const std::optional<CallId>& failed() const { return failed_; }

 private:
  std::mutex mutex_;
  std::size_t limit_;
  std::size_t failingRead_;
  bool readsAlone_;
  std::size_t open_ = 0;
  std::size_t refused_ = 0;
  std::size_t reads_ = 0;
  CallCounter counter_;
  std::optional<CallId> failed_;
};

// What a check said, in order, and what it filed: the store of each
// category as the next begins, and the last one's at the end. `findings`
// gives each fault and warning in full, in the order said.
struct Outcome {
  std::string said;
  std::string findings;
  std::string store;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// GoogleTest's name for how a value prints.
// NOLINTNEXTLINE(readability-identifier-naming)
void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "\n" << outcome.said << outcome.findings << outcome.store;
}

// A fault or warning with its code, path and line.
std::string describe(const CheckError& finding) {
  std::string text(faultCodeName(finding.code()));
  text.append(" ").append(finding.path().value_or("-"));
  if (finding.line()) {
    text.append(":").append(std::to_string(*finding.line()));
  }
  return text.append(" ").append(finding.what()).append("\n");
}

std::string storeText(const SectionStore& store) {
  std::string text;
  for (const auto& [key, section] : store) {
    text += key + " <- " + std::string(section->filePath()) + ":" +
            std::to_string(section->lineNumber()) + "\n";
    for (std::size_t index = 0; index < section->entryCount(); ++index) {
      text += "  " + std::string(section->entry(index).rawLine) + "\n";
    }
  }
  return text;
}

enum class Mode { FirstFault, All };
// With the faults alone, through the overload that only reports faults, or
// with every warning beside them, through the one that takes options.
enum class Findings { Faults, WithWarnings };

// The categories of the tree, checked as dfncheck checks them.
constexpr std::int32_t kNumbers[] = {0, 1, 2, 3};

Outcome check(const std::string& data, unsigned threads, Mode mode, Findings findings) {
  Outcome outcome;
  CheckContext context;
  const FaultReport report = [&](const CheckError& finding) {
    const bool warning = finding.severity() == Severity::Warning;
    outcome.said += std::string(warning ? "warning: " : "fault: ") + finding.what() + "\n";
    outcome.findings += describe(finding);
  };
  CategorySteps steps;
  steps.starting = [&](std::int32_t number) {
    outcome.said += "starting " + std::to_string(number) + "\n";
    outcome.store += "before " + std::to_string(number) + ":\n" + storeText(context.sectionStore);
  };
  steps.checked = [&](std::int32_t number) {
    outcome.said += "checked " + std::to_string(number) + "\n";
  };
  try {
    if (findings == Findings::Faults) {
      checkCategories(context, data, kNumbers, ".dfn", threads,
                      mode == Mode::All ? &report : nullptr, steps);
    } else {
      checkCategories(context, data, kNumbers, ".dfn",
                      CheckOptions{mode == Mode::All, WarningSet::all(), threads}, report, steps);
    }
    outcome.said += "done\n";
  } catch (const CheckError& fault) {
    outcome.said += std::string("ended: ") + fault.what() + "\n";
    outcome.findings += "raised " + describe(fault);
  } catch (const std::bad_alloc&) {
    outcome.said += "ended: out of memory\n";
  }
  outcome.store += "at the end:\n" + storeText(context.sectionStore);
  return outcome;
}

// Eighteen script files in four categories, two priority-listed ones each
// sharing a key with one of their category, one filing a key twice; the
// faulty ones in categories 2 and 3, after the clean ones, and a priority
// list read after the first fault. Every warning a category can give is
// there: in its files a byte order mark, UTF-16, an indented comment, a NUL
// byte, a value cut at "://", text after a brace and after a header, text
// after Ctrl-Z, a "{" inside a section, a header never opened, an empty
// one, a line outside a section, an entry without "=", one without a value
// and a misspelt key under the item rule; across them a key filed in two files, a listed file over
// an unlisted one (no warning) and over another listed one, a ".DFN" file and a listed name that no
// file bears.
std::string plantTree(const TempTree& tree) {
  tree.write("data/items/priority.nfo", "late.dfn\nlater.dfn\n");
  tree.write("data/items/a.dfn",
             "\xEF\xBB\xBF// saved with a mark\n[A]\n{\nNAME=a\n    // indented\n}\n"
             "[SHARED]\n{\nNAME=from a\n}\n[A2]\n{\nOUTPUT=http://a\n}\n");
  tree.write("data/items/late.dfn", "[SHARED]\n{\nNAME=from late\n}\n[LATE]\n{\n}\n");
  tree.write("data/items/later.dfn", "[LATE]\n{\nNAME=later\n}\n");
  tree.write("data/items/sub/b.dfn", std::string("[B]\n{\nNAME=b") + '\0' + "cut\nVALUE=2\n}\n");
  tree.write("data/items/sub/Staves.DFN", "[STAFF]\n{\n}\n");
  tree.write("data/items/sub/deep/c.dfn",
             "[C]\n{\nOUTPUT=http://x\nDAMGE=4\nNAME=\n} trailing\n[SHARED]\n{\nNAME=from c\n}\n"
             "\x1A[LOST]\n{\n}\n");
  tree.write("data/npc/priority.nfo", "d.dfn\n");
  tree.write("data/npc/d.dfn",
             "[D]\n{\nNAME=d\n}\n[NPC]\n{\nNAME=from d\n}\n[]\n{\n}\n[DANGLING]\n");
  tree.write("data/npc/e.dfn", "[E]\n{\n}\n[E2]\n{\nSTR=5\n{\nSTR=6\n}\n[E]\n{\nNAME=e again\n}\n");
  tree.write("data/npc/sub/wide.dfn", std::string("\xFF\xFE[\0W\0]\0\n\0{\0\n\0}\0\n\0", 16));
  tree.write("data/npc/sub/f.dfn", "[F]\n{\nNAME=f\n}\n[NPC]\n{\nNAME=from f\n}\n");
  tree.write("data/create/g.dfn", "[G]\n{\n  // indented\n}\n");
  tree.write("data/create/h.dfn", "[H] extra\n{\nNAME=h\nNAME no equals\n}\nSTRAY=1\n");
  tree.write("data/create/z/faulty.dfn", "[OPEN]\n{\nNAME=open\n");
  tree.write("data/create/z/i.dfn", "[I]\n{\n}\n");
  tree.write("data/regions/priority.nfo", "j.dfn\nmissing.dfn\n");
  tree.write("data/regions/j.dfn", "[J]\n{\n}\n");
  tree.write("data/regions/k/start.dfn", "[K]\n{\n}\n{\n");
  tree.write("data/regions/k/l.dfn", "[L]\n{\nNAME=l\n}\n");
  tree.write("data/regions/k/end.dfn", "[M]\n{\n}\n}\n");
  return tree.path("data");
}

// The tree gives every warning a category can, reported with every fault.
TEST(ShortageTree, GivesEveryWarningOfACategory) {
  const TempTree tree;
  const std::string data = plantTree(tree);
  std::multiset<std::string> codes;
  CheckContext context;
  checkCategories(context, data, kNumbers, ".dfn", CheckOptions{true, WarningSet::all(), 1},
                  [&](const CheckError& finding) {
                    if (finding.severity() == Severity::Warning) {
                      codes.emplace(faultCodeName(finding.code()));
                    }
                  },
                  {});
  // clang-format off
  const std::multiset<std::string> every = {
      "blank-key",          "byte-order-mark",   "comment-in-value",     "comment-in-value",
      "empty-header",       "end-of-file-byte",  "entry-dropped",        "extension-not-read",
      "header-not-opened",  "line-outside-section", "no-equals",         "nul-byte",
      "priority-name-unmatched", "section-dropped", "section-replaced",  "section-replaced",
      "section-replaced",   "text-after-brace",  "text-after-header",    "unknown-key",
      "utf-16"};
  // clang-format on
  EXPECT_EQ(codes, every);
}

// The errno a call of `kind` fails with; opens take turns at the two
// descriptor limits.
int shortageOf(SeamCall kind, std::size_t nth) {
  if (kind == SeamCall::Open) {
    return nth % 2 == 0 ? EMFILE : ENFILE;
  }
  return ENOMEM;
}

// The fault one thread meets where `id` fails with `error`, as it ends the
// check or is reported.
std::string faultAt(const CallId& id, int error, const std::string& data) {
  const bool directory = !id.path.ends_with(".dfn");
  if (!directory) {
    return id.call == SeamCall::Open ? faults::cannotOpenFile(id.path)
                                     : faults::cannotReadFile(id.path);
  }
  const bool root = id.path.rfind('/') == data.size();
  if (id.call == SeamCall::Open && root) {
    return faults::fileSystem("recursive_directory_iterator::recursive_directory_iterator", error,
                              id.path);
  }
  return faults::fileSystem("recursive_directory_iterator::operator++", error);
}

std::string lineOf(Mode mode, const std::string& fault) {
  return (mode == Mode::All ? "fault: " : "ended: ") + fault + "\n";
}

// The sanitizer builds try every third call: each run costs them tenfold.
constexpr std::size_t kStride = kAddressSanitizer || kThreadSanitizer ? 3 : 1;

class Shortage : public ::testing::TestWithParam<std::tuple<SeamCall, Mode, Findings>> {
 protected:
  Shortage() : data_(plantTree(tree_)) {}

  // One thread's outcome with `id` failing, kept for the runs that meet it.
  const Outcome& oneThreadWith(const CallId& id, int error) {
    const auto key = std::make_tuple(id, error);
    if (const auto found = oneThread_.find(key); found != oneThread_.end()) {
      return found->second;
    }
    const PlannedShortage shortage(id, error);
    return oneThread_.emplace(key, check(data_, 1, mode(), findings())).first->second;
  }
  static SeamCall kind() { return std::get<0>(GetParam()); }
  static Mode mode() { return std::get<1>(GetParam()); }
  static Findings findings() { return std::get<2>(GetParam()); }
  const std::string& data() const { return data_; }
  // Empties the priority list `path` for `during`, and writes it back.
  template <typename During>
  void withoutNames(const std::string& path, const During& during) const {
    const std::string names = readFile(path);
    tree_.write(path.substr(tree_.root().size() + 1), "");
    during();
    tree_.write(path.substr(tree_.root().size() + 1), names);
  }

 private:
  const TempTree tree_;
  const std::string data_;
  std::map<std::tuple<CallId, int>, Outcome> oneThread_;
};

// On one thread a shortage is a fault: the fault of the file, listing or
// list it struck, in that one's turn; a priority list that cannot be read is
// none, and its files are checked where the walk meets them.
TEST_P(Shortage, OnOneThreadIsTheFaultOfWhatItStruck) {
  DFN_SKIP_UNDER_WINE(
      "the test tells the tree's paths apart by \"/\", which Windows joins with \"\\\"");
  const Outcome clean = check(data(), 1, mode(), findings());
  ASSERT_NE(clean.said.find("fault"), std::string::npos) << clean.said;
  std::size_t calls = 0;
  {
    const PlannedShortage counting(kind(), 0, 0);
    EXPECT_EQ(check(data(), 1, mode(), findings()), clean);
    calls = counting.count();
  }
  if (kind() == SeamCall::WorkerAllocation) {
    EXPECT_EQ(calls, 0U);  // nothing is checked ahead
    return;
  }
  ASSERT_GT(calls, 16U);
  // A priority list that cannot be read is as an empty one.
  std::map<std::string, Outcome> unlisted;
  for (const std::string_view category : {"items", "npc", "regions"}) {
    const std::string list = data() + "/" + std::string(category) + "/priority.nfo";
    withoutNames(list, [&] { unlisted[list] = check(data(), 1, mode(), findings()); });
  }
  for (std::size_t nth = 1; nth <= calls; nth += kStride) {
    const int error = shortageOf(kind(), nth);
    const PlannedShortage shortage(kind(), nth, error);
    const Outcome outcome = check(data(), 1, mode(), findings());
    ASSERT_TRUE(shortage.failed()) << nth;
    const CallId& id = *shortage.failed();
    const std::string context = nameOf(kind()) + " " + std::to_string(nth) + " of " + id.path +
                                " #" + std::to_string(id.occurrence) + ": " + outcome.said;
    if (id.path.ends_with("priority.nfo")) {
      // A read that fails after the name was read changes nothing.
      EXPECT_EQ(outcome, id.occurrence > 1 ? clean : unlisted.at(id.path)) << context;
      continue;
    }
    if (outcome == clean) {
      // A file opened from its listing is opened again after its type
      // query, as any entry that could not be opened so; a listing is read
      // again when the file before it was still held open.
      EXPECT_TRUE(!id.path.ends_with(".dfn") || (kind() == SeamCall::Open && id.occurrence == 1))
          << context;
      continue;
    }
    const std::string fault = lineOf(mode(), faultAt(id, error, data()));
    const std::size_t at = outcome.said.find(fault);
    ASSERT_NE(at, std::string::npos) << context;
    EXPECT_EQ(outcome.said.find(fault, at + 1), std::string::npos) << context;
    if (mode() == Mode::FirstFault) {
      // Where the run stood: what the clean run said before, then the fault.
      EXPECT_EQ(outcome.said.substr(at), fault) << context;
      EXPECT_EQ(clean.said.substr(0, at), outcome.said.substr(0, at)) << context;
    }
  }
}

// With threads, a shortage met while files are held ahead changes nothing:
// what is said and filed is one thread's, byte for byte. Only a shortage met
// with nothing held beside it is a fault, and then one thread's fault at the
// same call.
TEST_P(Shortage, WithThreadsChangesNothingOrIsOneThreadsFault) {
  const Outcome clean = check(data(), 1, mode(), findings());
  for (const unsigned threads : {3U, 16U}) {
    std::size_t calls = 0;
    {
      const PlannedShortage counting(kind(), 0, 0);
      EXPECT_EQ(check(data(), threads, mode(), findings()), clean) << threads;
      calls = counting.count();
    }
    std::size_t recovered = 0;
    // Threads may make a call or two more than the count of one run.
    for (std::size_t nth = 1; nth <= calls + 4; nth += kStride) {
      const int error = shortageOf(kind(), nth);
      std::optional<CallId> failed;
      bool beside = false;
      Outcome outcome;
      {
        const PlannedShortage shortage(kind(), nth, error);
        outcome = check(data(), threads, mode(), findings());
        failed = shortage.failed();
        beside = shortage.failedBeside();
      }
      const std::string context = std::to_string(threads) + " threads, " + nameOf(kind()) + " " +
                                  std::to_string(nth) + (failed ? " of " + failed->path : "");
      if (outcome == clean) {
        recovered += failed ? 1 : 0;
        continue;
      }
      ASSERT_TRUE(failed) << context;
      // Memory that runs out ahead is never a fault, nor is a shortage met
      // while another file or directory is open.
      ASSERT_NE(kind(), SeamCall::WorkerAllocation) << context << ": " << outcome.said;
      ASSERT_FALSE(beside) << context << ": " << outcome.said;
      EXPECT_EQ(outcome, oneThreadWith(*failed, error)) << context;
    }
    // Whether a worker gets ahead of the filing is the scheduler's choice: on
    // a machine with fewer cores than threads, the calling thread may check
    // every file itself. Where they can all run at once, some file must have
    // been checked ahead, or nothing here met the recovery.
    if (kind() == SeamCall::WorkerAllocation && std::thread::hardware_concurrency() >= threads) {
      EXPECT_GT(recovered, 0U) << threads << " threads: no file was checked ahead";
    }
  }
}

// Under a limit of descriptors that leaves one open file beside the walk's,
// as few as one thread needs, threads that hold files ahead run short again
// and again: each time the files held are given back and checked again in
// turn, and the check says and files what one thread does.
TEST(ShortageUnderALimit, OfDescriptorsWithThreadsIsOneThreadsCheck) {
  const TempTree tree;
  const std::string data = plantTree(tree);
  for (const Findings findings : {Findings::Faults, Findings::WithWarnings}) {
    for (const Mode mode : {Mode::FirstFault, Mode::All}) {
      const Outcome clean = check(data, 1, mode, findings);
      for (const std::size_t limit : {1U, 2U, 3U, 8U}) {
        for (const unsigned threads : {1U, 3U, 16U}) {
          const DescriptorLimit descriptors(limit);
          EXPECT_EQ(check(data, threads, mode, findings), clean)
              << threads << " threads, limit " << limit;
          if (limit == 1) {
            // The walk lists a directory while the file before it is open.
            EXPECT_GT(descriptors.refused(), 0U) << threads << " threads";
          }
        }
      }
    }
  }
}

// Memory for the reading of one open file at a time, which a one-thread
// check needs and threads that hold files ahead exceed at nearly every read:
// each time the files held are given back and checked again in turn, and
// the check says and files what one thread does.
TEST(ShortageUnderALimit, OfMemoryWithThreadsIsOneThreadsCheck) {
  const TempTree tree;
  const std::string data = plantTree(tree);
  for (const Findings findings : {Findings::Faults, Findings::WithWarnings}) {
    for (const Mode mode : {Mode::FirstFault, Mode::All}) {
      const Outcome clean = check(data, 1, mode, findings);
      for (const unsigned threads : {1U, 3U, 16U}) {
        const DescriptorLimit memory(SIZE_MAX, 0, true);
        EXPECT_EQ(check(data, threads, mode, findings), clean) << threads << " threads";
        // The walk reads a listing while the file before it is open.
        EXPECT_GT(memory.refused(), 0U) << threads << " threads";
      }
    }
  }
}

// Each read of a check on `threads` threads under a limit of `limit`
// descriptors made to fail with ENOMEM in turn: the check says and files
// what one thread does, or what one thread does when that read fails.
void expectReadsShortUnderALimit(const std::string& data, std::size_t limit, unsigned threads,
                                 Mode mode, Findings findings) {
  const Outcome clean = check(data, 1, mode, findings);
  std::size_t reads = 0;
  {
    const DescriptorLimit counting(limit);
    EXPECT_EQ(check(data, threads, mode, findings), clean) << threads;
    reads = counting.reads();
  }
  for (std::size_t nth = 1; nth <= reads + 4; nth += kStride) {
    std::optional<CallId> failed;
    Outcome outcome;
    {
      const DescriptorLimit descriptors(limit, nth);
      outcome = check(data, threads, mode, findings);
      failed = descriptors.failed();
    }
    if (outcome == clean) {
      continue;
    }
    const std::string context = std::to_string(threads) + " threads, limit " +
                                std::to_string(limit) + ", read " + std::to_string(nth) +
                                (failed ? " of " + failed->path : "");
    ASSERT_TRUE(failed) << context;
    const PlannedShortage oneThread(*failed, ENOMEM);
    EXPECT_EQ(outcome, check(data, 1, mode, findings)) << context;
  }
}

// A read that runs out of memory ahead, under a limit of descriptors that
// the files held ahead fill: the files held are given back, so that the
// check in turn finds the descriptors a one-thread check has. Whether a
// file is held open, unchecked, when the read fails is up to the threads:
// the runs are made a few times over, with the faults alone and with every
// warning in turn (the sanitizer builds once, taking turns by limit).
TEST(ShortageUnderALimit, OfDescriptorsAReadShortOfMemoryIsOneThreadsCheck) {
  const TempTree tree;
  const std::string data = plantTree(tree);
  constexpr std::size_t kRounds = kStride == 1 ? 2 : 1;
  for (std::size_t round = 0; round < kRounds; ++round) {
    for (const std::size_t limit : {1U, 2U, 3U}) {
      const Findings findings =
          (round + limit) % 2 == 0 ? Findings::WithWarnings : Findings::Faults;
      for (const Mode mode : {Mode::FirstFault, Mode::All}) {
        for (const unsigned threads : {3U, 16U}) {
          expectReadsShortUnderALimit(data, limit, threads, mode, findings);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, Shortage,
    ::testing::Combine(::testing::Values(SeamCall::Open, SeamCall::Read,
                                         SeamCall::WorkerAllocation),
                       ::testing::Values(Mode::FirstFault, Mode::All),
                       ::testing::Values(Findings::Faults, Findings::WithWarnings)),
    [](const ::testing::TestParamInfo<std::tuple<SeamCall, Mode, Findings>>& param) {
      const SeamCall call = std::get<0>(param.param);
      const std::string kind = call == SeamCall::Open   ? "Opens"
                               : call == SeamCall::Read ? "Reads"
                                                        : "WorkerAllocations";
      return kind + (std::get<1>(param.param) == Mode::All ? "ReportingAll" : "FirstFault") +
             (std::get<2>(param.param) == Findings::WithWarnings ? "WithWarnings" : "");
    });

}  // namespace
}  // namespace dfn::testing

// The section store itself (filing, replacing, order, clearing), and what
// checking leaves in it: which sections are filed under which keys, with
// which line numbers and entries.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <ranges>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/pmr.h"
#include "dfn/query.h"
#include "dfn/random_engine.h"
#include "dfn/records.h"
#include "script/section_access.h"
#include "script/section_memory.h"
#include "support/sanitizers.h"
#include "support/store_keys.h"

namespace dfn {
namespace {

using testing::keysOf;

std::shared_ptr<DataSection> sectionNamed(const std::string& header) {
  return std::make_shared<DataSection>(header, std::make_shared<const std::string>("s.dfn"), 0);
}

// Files a section under each key, its header the key itself.
SectionStore storeOf(const std::vector<std::string>& keys) {
  SectionStore store;
  for (const std::string& key : keys) {
    store.insertOrReplace(key, sectionNamed(key));
  }
  return store;
}

TEST(SectionStoreOrder, IteratesInUnsignedByteOrderWithPrefixesFirst) {
  const SectionStore store =
      storeOf({"\xFF", "B", "\x80", "AB", "", "A\x80", "A", "\x7F", "^", "A\x01"});
  EXPECT_EQ(keysOf(store), (std::vector<std::string>{"", "A", "A\x01", "AB", "A\x80", "B", "^",
                                                     "\x7F", "\x80", "\xFF"}));
  for (const auto& [key, section] : store) {
    EXPECT_EQ(section->header(), key);
  }
}

TEST(SectionStoreOrder, KeysFiledAfterAnIterationTakeTheirPlace) {
  SectionStore store = storeOf({"M", "C"});
  ASSERT_EQ(keysOf(store), (std::vector<std::string>{"C", "M"}));
  store.insertOrReplace("A", sectionNamed("A"));
  store.insertOrReplace("Z", sectionNamed("Z"));
  store.insertOrReplace("D", sectionNamed("D"));
  EXPECT_EQ(keysOf(store), (std::vector<std::string>{"A", "C", "D", "M", "Z"}));
  EXPECT_EQ(store.size(), 5U);
}

TEST(SectionStoreOrder, LowerBoundFindsTheFirstKeyNotBeforeIt) {
  const SectionStore store = storeOf({"AXE", "BOW", "AWL", "A"});
  const struct {
    std::string key;
    std::vector<std::string> from;  // the keys from the lower bound on
  } cases[] = {
      {"", {"A", "AWL", "AXE", "BOW"}},
      {"A", {"A", "AWL", "AXE", "BOW"}},
      {"AX", {"AXE", "BOW"}},
      {"AXE", {"AXE", "BOW"}},
      {"AXF", {"BOW"}},
      {"C", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> from;
    for (auto it = store.lowerBound(c.key); it != store.end(); ++it) {
      from.push_back(it->first);
    }
    EXPECT_EQ(from, c.from) << c.key;
  }
}

TEST(SectionStoreFiling, ReplacingAKeyReleasesTheEarlierSectionAtOnce) {
  SectionStore store = storeOf({"A", "B"});
  ASSERT_EQ(keysOf(store), (std::vector<std::string>{"A", "B"}));
  const std::weak_ptr<const DataSection> earlier = store.at("A");
  const SectionStore::Iterator first = store.begin();
  store.insertOrReplace("A", sectionNamed("again"));
  EXPECT_TRUE(earlier.expired());
  EXPECT_EQ(store.size(), 2U);
  EXPECT_EQ(store.at("A")->header(), "again");
  EXPECT_EQ(store.at("A").use_count(), 1);
  // A replacement keeps the order and the iterators.
  EXPECT_EQ(first->second->header(), "again");
  EXPECT_EQ(keysOf(store), (std::vector<std::string>{"A", "B"}));
}

TEST(SectionStoreFiling, ASectionHeldElsewhereOutlivesItsReplacement) {
  SectionStore store = storeOf({"A"});
  const std::shared_ptr<const DataSection> held = store.at("A");
  store.insertOrReplace("A", sectionNamed("again"));
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(held->header(), "A");
}

TEST(SectionStoreFiling, FindsOnlyTheExactKey) {
  const SectionStore store = storeOf({"AB", "\xE4"});
  ASSERT_NE(store.find("AB"), nullptr);
  EXPECT_EQ(store.find("AB")->first, "AB");
  EXPECT_EQ(store.find("AB")->second->header(), "AB");
  EXPECT_TRUE(store.contains("\xE4"));
  for (const std::string key : {"A", "ab", "AB ", "\xC4", ""}) {
    EXPECT_EQ(store.find(key), nullptr) << key;
    EXPECT_FALSE(store.contains(key)) << key;
    EXPECT_THROW(static_cast<void>(store.at(key)), std::out_of_range) << key;
  }
}

TEST(SectionStoreFiling, ACopySharesTheSectionsAndFilesOnItsOwn) {
  SectionStore original = storeOf({"B", "A"});
  const SectionStore copy = original;
  SectionStore assigned;
  assigned = original;
  original.insertOrReplace("A", sectionNamed("again"));
  original.clear();
  for (const SectionStore* store : std::vector<const SectionStore*>{&copy, &assigned}) {
    EXPECT_EQ(keysOf(*store), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(store->at("A")->header(), "A");
    EXPECT_EQ(store->at("B").use_count(), 2);  // held by the copy and the assigned store
  }
  SectionStore moved = std::move(assigned);
  EXPECT_EQ(keysOf(moved), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(moved.find("B")->second->header(), "B");
}

TEST(SectionStoreFiling, ClearingReleasesEverySectionAndTheStoreFilesAfresh) {
  SectionStore store = storeOf({"B", "A"});
  ASSERT_EQ(keysOf(store), (std::vector<std::string>{"A", "B"}));
  const std::weak_ptr<const DataSection> a = store.at("A");
  const std::weak_ptr<const DataSection> b = store.at("B");
  store.clear();
  EXPECT_TRUE(a.expired());
  EXPECT_TRUE(b.expired());
  EXPECT_TRUE(store.empty());
  EXPECT_EQ(store.size(), 0U);
  EXPECT_EQ(store.begin(), store.end());
  EXPECT_EQ(store.find("A"), nullptr);
  store.insertOrReplace("C", sectionNamed("C"));
  store.insertOrReplace("A", sectionNamed("A"));
  EXPECT_FALSE(store.empty());
  EXPECT_EQ(keysOf(store), (std::vector<std::string>{"A", "C"}));
}

// A store key is an upper-cased header: one that a lookup by header could
// never find is refused, as is a null section, and nothing is filed.
TEST(SectionStoreFiling, RefusesKeysWithLowerCaseLettersAndNullSections) {
  SectionStore store = storeOf({"A"});
  for (const std::string key : {"dagger", "Dagger", "DAGGEr", "a", "\xE4z"}) {
    EXPECT_THROW(store.insertOrReplace(key, sectionNamed(key)), std::invalid_argument) << key;
    EXPECT_FALSE(store.contains(key)) << key;
  }
  EXPECT_THROW(store.insertOrReplace("B", nullptr), std::invalid_argument);
  EXPECT_THROW(store.insertOrReplace("A", nullptr), std::invalid_argument);
  EXPECT_EQ(keysOf(store), std::vector<std::string>{"A"});
  ASSERT_NE(store.at("A"), nullptr);
  // Every byte but a to z may stand in a key, and what storeKeyOf makes is
  // found by header.
  store.insertOrReplace(storeKeyOf("dagger"), sectionNamed("dagger"));
  store.insertOrReplace("\xE4\x80[]{}", sectionNamed("odd"));
  EXPECT_EQ(findSection(store, "dagger")->header(), "dagger");
  EXPECT_EQ(store.size(), 3U);
}

// The store is a forward range over const pairs that hand out const
// sections, so that the standard algorithms work on it.
static_assert(std::ranges::forward_range<SectionStore>);
static_assert(std::ranges::forward_range<const SectionStore>);
static_assert(std::forward_iterator<SectionStore::Iterator>);
static_assert(std::ranges::sized_range<const SectionStore>);
static_assert(std::is_same_v<std::ranges::range_reference_t<const SectionStore>,
                             const SectionStore::value_type&>);
static_assert(
    std::is_same_v<SectionStore::value_type::second_type, std::shared_ptr<const DataSection>>);
static_assert(
    std::is_same_v<decltype(*std::declval<const SectionStore&>().at("A")), const DataSection&>);

TEST(SectionStoreOrder, WorksWithTheRangeAlgorithms) {
  const SectionStore store = storeOf({"AXE", "BOW", "AWL", "B"});
  EXPECT_EQ(std::ranges::count_if(store, [](const auto& pair) { return pair.first[0] == 'A'; }), 2);
  const auto found = std::ranges::find(store, "BOW", [](const auto& pair) { return pair.first; });
  ASSERT_NE(found, store.end());
  EXPECT_EQ(found->second->header(), "BOW");
  auto it = store.begin();
  const auto before = it++;
  EXPECT_EQ(before->first, "AWL");
  EXPECT_EQ(it->first, "AXE");
  std::vector<std::string> keys;
  std::ranges::transform(std::ranges::next(store.begin(), 2), store.end(), std::back_inserter(keys),
                         [](const auto& pair) { return pair.first; });
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "BOW"}));
}

// Const access is safe from several threads: the first iterations after
// filing race to build the order (a ThreadSanitizer build sees any race).
TEST(SectionStoreOrder, ReadersOnSeveralThreadsSeeOneOrder) {
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i) {
    keys.push_back(std::to_string((i * 7919) % 2000));
  }
  SectionStore store = storeOf(keys);
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  for (int round = 0; round < 3; ++round) {
    const SectionStore& reader = store;
    std::vector<std::vector<std::string>> seen(4);
    {
      std::vector<std::jthread> threads;
      for (auto& mine : seen) {
        threads.emplace_back([&reader, &mine] { mine = keysOf(reader); });
      }
    }
    for (const auto& mine : seen) {
      EXPECT_EQ(mine, sorted);
    }
    const std::string more = "N" + std::to_string(round);
    store.insertOrReplace(more, sectionNamed(more));
    sorted.insert(std::lower_bound(sorted.begin(), sorted.end(), more), more);
  }
}

TEST(SectionStoreFiling, AMovedFromStoreIsEmptyAndFilesAfresh) {
  SectionStore store = storeOf({"B", "A"});
  ASSERT_EQ(keysOf(store), (std::vector<std::string>{"A", "B"}));
  SectionStore constructed(std::move(store));
  EXPECT_TRUE(store.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(store.begin(), store.end());
  EXPECT_FALSE(store.contains("A"));
  store.insertOrReplace("C", sectionNamed("C"));
  EXPECT_EQ(keysOf(store), std::vector<std::string>{"C"});
  SectionStore assigned = storeOf({"Z"});
  assigned = std::move(constructed);
  EXPECT_TRUE(constructed.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(keysOf(assigned), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(assigned.at("B")->header(), "B");
}

std::vector<std::string> rawLinesOf(const DataSection& section) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < section.entryCount(); ++i) {
    lines.emplace_back(section.entry(i).rawLine);
  }
  return lines;
}

// A section with `count` entries "<tag>=<i>", so that two sections made with
// different tags share no byte of their texts.
DataSection sectionOfEntries(const std::string& header, char tag, std::size_t count) {
  DataSection section(header, std::make_shared<const std::string>("m.dfn"), 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string line = std::string(1, tag) + "=" + std::to_string(i);
    internal::SectionAccess::appendEntry(
        section, line, static_cast<std::int64_t>(i + 1),
        internal::DecodedEntry{.key = std::string_view(line).substr(0, 1),
                               .value = std::string_view(line).substr(2)});
  }
  return section;
}

// Whether `section` is still exactly what sectionOfEntries made.
void expectEntries(const DataSection& section, char tag, std::size_t count) {
  ASSERT_EQ(section.entryCount(), count);
  for (std::size_t i = 0; i < count; ++i) {
    const KeyValue entry = section.entry(i);
    ASSERT_EQ(entry.rawLine, std::string(1, tag) + "=" + std::to_string(i)) << i;
    ASSERT_EQ(entry.key, std::string(1, tag)) << i;
    ASSERT_EQ(entry.value, std::to_string(i)) << i;
    ASSERT_EQ(entry.lineNumber, static_cast<std::int64_t>(i + 1)) << i;
  }
}

// The store makes the copies of insertCopy in memory of its own that it
// reuses after clear(): what it hands out must stay intact however long it is
// held, and the memory must not be reused under it. The sizes give small
// sections, rounds of filing that take more than one of the memory's chunks,
// and entry lists large enough to get a block of their own.
class SectionStoreMemory : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SectionStoreMemory, ACopyIsTheSectionItWasMadeFrom) {
  SectionStore store;
  const DataSection original = sectionOfEntries("Sec", 'a', GetParam());
  internal::SectionAccess::insertCopy(store, "SEC", original);
  const DataSection& copy = *store.at("SEC");
  EXPECT_EQ(copy.header(), "Sec");
  EXPECT_EQ(copy.filePath(), "m.dfn");
  expectEntries(copy, 'a', GetParam());
}

TEST_P(SectionStoreMemory, ReplacedCopiesAreReleasedAtOnce) {
  SectionStore store;
  internal::SectionAccess::insertCopy(store, "A", sectionOfEntries("A", 'a', GetParam()));
  const std::weak_ptr<const DataSection> first = store.at("A");
  internal::SectionAccess::insertCopy(store, "A", sectionOfEntries("A", 'b', GetParam()));
  EXPECT_TRUE(first.expired());
  const std::weak_ptr<const DataSection> second = store.at("A");
  internal::SectionAccess::insertCopy(store, "A", sectionOfEntries("A", 'c', GetParam()));
  EXPECT_TRUE(second.expired());
  EXPECT_EQ(store.size(), 1U);
  expectEntries(*store.at("A"), 'c', GetParam());
}

TEST_P(SectionStoreMemory, SectionsHeldElsewhereOutliveClearingAndRefilling) {
  SectionStore store;
  internal::SectionAccess::insertCopy(store, "A", sectionOfEntries("A", 'a', GetParam()));
  internal::SectionAccess::insertCopy(store, "B", sectionOfEntries("B", 'b', GetParam()));
  const std::shared_ptr<const DataSection> held = store.at("A");
  const std::weak_ptr<const DataSection> watched = store.at("B");
  store.clear();
  EXPECT_TRUE(watched.expired());
  for (int round = 0; round < 3; ++round) {
    for (char tag = 'c'; tag <= 'f'; ++tag) {
      internal::SectionAccess::insertCopy(store, std::string(1, tag),
                                          sectionOfEntries("X", tag, GetParam()));
    }
    expectEntries(*held, 'a', GetParam());
    store.clear();
  }
  internal::SectionAccess::insertCopy(store, "G", sectionOfEntries("G", 'g', GetParam()));
  expectEntries(*held, 'a', GetParam());
  expectEntries(*store.at("G"), 'g', GetParam());
}

TEST_P(SectionStoreMemory, AWeakReferenceKeepsTheMemoryFromBeingReused) {
  SectionStore store;
  internal::SectionAccess::insertCopy(store, "A", sectionOfEntries("A", 'a', GetParam()));
  const DataSection* const first = store.at("A").get();
  auto watched = std::make_unique<std::weak_ptr<const DataSection>>(store.at("A"));
  store.clear();
  internal::SectionAccess::insertCopy(store, "B", sectionOfEntries("B", 'b', GetParam()));
  // A's bookkeeping is alive, so B cannot have been made where A was.
  EXPECT_NE(store.at("B").get(), first);
  // Letting go of the reference writes to its section's bookkeeping, which
  // must not lie in what B's copy took.
  watched.reset();
  expectEntries(*store.at("B"), 'b', GetParam());
}

TEST_P(SectionStoreMemory, ACopyOfAFiledSectionTakesItsBuffersAlong) {
  SectionStore store;
  internal::SectionAccess::insertCopy(store, "A", sectionOfEntries("A", 'a', GetParam()));
  DataSection copied(*store.at("A"));
  store.clear();
  for (char tag = 'b'; tag <= 'e'; ++tag) {
    internal::SectionAccess::insertCopy(store, std::string(1, tag),
                                        sectionOfEntries("X", tag, GetParam()));
  }
  expectEntries(copied, 'a', GetParam());
}

// A move from a section whose buffers lie in memory that goes before the
// moved-to section does must take the buffers along, not point into it.
TEST_P(SectionStoreMemory, AMoveFromASectionInOtherMemoryTakesItsBuffersAlong) {
  std::optional<DataSection> taken;
  DataSection assigned("B", nullptr, 0);
  {
    pmr::monotonic_buffer_resource memory;
    DataSection inMemory(sectionOfEntries("A", 'a', GetParam()), internal::InMemory{&memory});
    taken.emplace(std::move(inMemory));
    DataSection other(sectionOfEntries("A", 'a', GetParam()), internal::InMemory{&memory});
    assigned = std::move(other);
  }
  DataSection& moved = *taken;
  expectEntries(moved, 'a', GetParam());
  expectEntries(assigned, 'a', GetParam());
  const std::string_view line = "Z=1";
  internal::SectionAccess::appendEntry(
      moved, line, 99, internal::DecodedEntry{.key = line.substr(0, 1), .value = line.substr(2)});
  EXPECT_EQ(moved.entry(GetParam()).rawLine, "Z=1");
  EXPECT_EQ(moved.entry(GetParam()).value, "1");
}

TEST_P(SectionStoreMemory, ASectionOutlivesTheStoreThatMadeIt) {
  std::shared_ptr<const DataSection> held;
  {
    SectionStore store;
    internal::SectionAccess::insertCopy(store, "A", sectionOfEntries("A", 'a', GetParam()));
    internal::SectionAccess::insertCopy(store, "B", sectionOfEntries("B", 'b', GetParam()));
    held = store.at("A");
    SectionStore moved = std::move(store);
    internal::SectionAccess::insertCopy(moved, "C", sectionOfEntries("C", 'c', GetParam()));
  }
  EXPECT_EQ(held.use_count(), 1);
  expectEntries(*held, 'a', GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SectionStoreMemory,
                         ::testing::Values(std::size_t{0}, std::size_t{3}, std::size_t{12000},
                                           std::size_t{30000}),
                         [](const auto& test) { return "entries" + std::to_string(test.param); });

#if !defined(_WIN32)
// While it lives, the process may map only `headroom` bytes beyond what it
// has mapped: small allocations still succeed, a fresh chunk of the store's
// memory (whose mapping takes twice its 2 MiB) does not.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(rlim_t headroom) {
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) {
        pages = 0;
      }
      std::fclose(statm);
    }
    active_ = pages > 0 && ::getrlimit(RLIMIT_AS, &previous_) == 0;
    rlimit limit = previous_;
    limit.rlim_cur =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    active_ = active_ && limit.rlim_cur < previous_.rlim_max && ::setrlimit(RLIMIT_AS, &limit) == 0;
  }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
  ~AddressSpaceLimit() {
    if (active_) {
      ::setrlimit(RLIMIT_AS, &previous_);
    }
  }
  bool active() const { return active_; }

 private:
  rlimit previous_{};
  bool active_ = false;
};

// Running out of memory while the store's memory moves to a new chunk must
// leave store and memory as they were, so that filing goes on once there is
// room again.
#endif

TEST(SectionStoreMemory, FilingGoesOnAfterMemoryRanOut) {
#if defined(_WIN32)
  GTEST_SKIP() << "under wine: no limit on the address space";
#else
  if (!testing::kAddressSpaceLimits) {
    GTEST_SKIP() << testing::kNoAddressSpaceLimits;
  }
  constexpr std::size_t kEntries = 12000;  // about 470 KiB a copy, four to a chunk
  const DataSection section = sectionOfEntries("S", 's', kEntries);
  SectionStore store;
  internal::SectionAccess::insertCopy(store, "0",
                                      section);  // the first chunk is made before the limit
  std::size_t filed = 1;
  bool ranOut = false;
  {
    const AddressSpaceLimit limit(rlim_t{1} << 20U);
    if (!limit.active()) {
      GTEST_SKIP() << "the address space could not be limited";
    }
    while (filed < 16 && !ranOut) {
      try {
        internal::SectionAccess::insertCopy(store, std::to_string(filed), section);
        ++filed;
      } catch (const std::bad_alloc&) {
        ranOut = true;
      }
    }
  }
  ASSERT_TRUE(ranOut) << "every filing succeeded under the limit";
  ASSERT_EQ(store.size(), filed);
  for (std::size_t more = 0; more < 8; ++more, ++filed) {
    internal::SectionAccess::insertCopy(store, std::to_string(filed), section);
  }
  ASSERT_EQ(store.size(), filed);
  for (const auto& [key, copy] : store) {
    SCOPED_TRACE(key);
    expectEntries(*copy, 's', kEntries);
  }
#endif
}

// A view kept across clearing the store points into memory the store hands
// out again; the sanitizer build must see a read through it, as it would a
// read of freed heap memory.
TEST(SectionStoreMemory, AViewKeptAcrossAClearIsCaughtByTheSanitizer) {
  if (!testing::kAddressSanitizer) {
    GTEST_SKIP() << "only a build with AddressSanitizer sees poisoned memory";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto keepAcrossAClear = [](bool clear) {
    CheckContext context;
    checkText(context, "[A]\n{\nNAME=first\n}\n", "a.dfn");
    const KeyValue kept = context.sectionStore.at("A")->entry(0);
    if (clear) {
      context.sectionStore.clear();
      for (int i = 0; i < 100; ++i) {
        checkText(context, "[B" + std::to_string(i) + "]\n{\nNAME=other\n}\n", "b.dfn");
      }
    }
    const std::string copy(kept.value);
    std::fprintf(stderr, "read %s\n", copy.c_str());
    return copy;
  };
  EXPECT_EQ(keepAcrossAClear(false), "first");
  EXPECT_DEATH(keepAcrossAClear(true), "use-after-poison");
}

// Memories that share spares take the chunks another one gave back before
// they map fresh ones: the store's memories together keep only as many
// chunks as they use at once. (Under AddressSanitizer reused chunks are held
// back first.)
TEST(SectionStoreMemory, ChunksGivenBackAreTakenByTheOtherMemories) {
  if (testing::kAddressSanitizer) {
    GTEST_SKIP() << "reused chunks are held back under AddressSanitizer";
  }
  constexpr std::size_t kQuarter = std::size_t{1} << 19;  // of a chunk
  const auto spares = std::make_shared<SpareChunks>();
  SectionMemory first(spares);
  SectionMemory second(spares);
  void* const firstChunk = first.allocate(64);
  first.deallocate(firstChunk, 64);
  EXPECT_NE(second.allocate(64), firstChunk);
  first.reuse();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(second.allocate(kQuarter), nullptr);
  }
  EXPECT_EQ(second.allocate(kQuarter), firstChunk);  // the second's next chunk
  void* thirdChunk = nullptr;
  {
    SectionMemory third(spares);
    thirdChunk = third.allocate(64);
  }
  // A memory that goes gives its chunks back too.
  SectionMemory fourth(spares);
  EXPECT_EQ(fourth.allocate(64), thirdChunk);
}

// Memories emptied on other threads: a memory that finds no spare chunk has
// one more of them emptied on its own thread, and takes the chunk it gives
// back; when none is left to empty, it waits for the chunks the others give
// back; once the returns are settled, it maps fresh memory as before.
TEST(SectionStoreMemory, AMemoryShortOfChunksTakesThoseExpectedBack) {
  if (testing::kAddressSanitizer) {
    GTEST_SKIP() << "chunks go with their memory under AddressSanitizer";
  }
  const auto spares = std::make_shared<SpareChunks>();
  const auto chunkOf = [](SectionMemory& memory) {
    void* const chunk = memory.allocate(64);
    memory.deallocate(chunk, 64);
    return chunk;
  };
  auto emptiedHere = std::make_unique<SectionMemory>(spares);
  auto emptiedElsewhere = std::make_unique<SectionMemory>(spares);
  void* const hereChunk = chunkOf(*emptiedHere);
  void* const elsewhereChunk = chunkOf(*emptiedElsewhere);
  struct Returns final : ChunkReturns {
    std::unique_ptr<SectionMemory>* memory = nullptr;
    int asked = 0;
    bool returnMore() override {
      ++asked;
      if (!*memory) {
        return false;
      }
      memory->reset();
      return true;
    }
  };
  const auto returns = std::make_shared<Returns>();
  returns->memory = &emptiedHere;
  spares->expectReturns(returns);

  SectionMemory first(spares);
  EXPECT_EQ(first.allocate(64), hereChunk);
  EXPECT_EQ(returns->asked, 1);

  SectionMemory second(spares);
  void* taken = nullptr;
  std::thread taker([&] { taken = second.allocate(64); });
  emptiedElsewhere.reset();
  taker.join();
  EXPECT_EQ(taken, elsewhereChunk);

  spares->returnsSettled();
  SectionMemory third(spares);
  void* const fresh = third.allocate(64);
  EXPECT_NE(fresh, hereChunk);
  EXPECT_NE(fresh, elsewhereChunk);
  EXPECT_LE(returns->asked, 2);
}

// Reusing the memory while something made in it lives would hand its bytes
// out twice: the debug build counts what lives and asserts.
TEST(SectionStoreMemory, ReuseAssertsThatNothingMadeInTheMemoryLives) {
#if defined(NDEBUG)
  GTEST_SKIP() << "only a debug build counts";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SectionMemory memory;
  void* held = memory.allocate(16);
  void* large = memory.allocate(std::size_t{1} << 20);
  memory.deallocate(large, std::size_t{1} << 20);
  EXPECT_DEATH(memory.reuse(), "reused while a section made in it lives");
  memory.deallocate(held, 16);
  memory.reuse();
  EXPECT_NE(memory.allocate(16), nullptr);
#endif
}

TEST(SectionStore, HeadersThatDifferInCaseShareOneKeyAndTheLaterWins) {
  CheckContext context;
  checkText(context, "[Alpha]\n{\nX=1\n}\n[ALPHA]\n\n{\nY=2\n}\n", "a.dfn");
  ASSERT_EQ(keysOf(context.sectionStore), std::vector<std::string>{"ALPHA"});
  const DataSection& section = *context.sectionStore.at("ALPHA");
  EXPECT_EQ(section.header(), "ALPHA");
  EXPECT_EQ(section.lineNumber(), 6);
  EXPECT_EQ(rawLinesOf(section), std::vector<std::string>{"Y=2"});
}

TEST(SectionStore, ALaterFileReplacesAndReleasesTheEarlierSection) {
  CheckContext context;
  checkText(context, "[item]\n{\nA=1\n}\n", "first.dfn");
  const std::weak_ptr<const DataSection> first = context.sectionStore.at("ITEM");
  checkText(context, "\n[ITEM]\n{\n}\n", "second.dfn");
  EXPECT_TRUE(first.expired());
  ASSERT_EQ(keysOf(context.sectionStore), std::vector<std::string>{"ITEM"});
  const auto& second = context.sectionStore.at("ITEM");
  EXPECT_EQ(second.use_count(), 1);  // the store is its only holder
  EXPECT_EQ(second->header(), "ITEM");
  EXPECT_EQ(second->filePath(), "second.dfn");
  EXPECT_EQ(second->lineNumber(), 2);
  EXPECT_EQ(second->entryCount(), 0U);
}

TEST(SectionStore, KeysAreUpperCasedAndOrderedByteWise) {
  CheckContext context;
  checkText(context,
            "[\xE4]\n{\n}\n[\xC4]\n{\n}\n[ab]\n{\n}\n[a]\n{\n}\n[Z]\n{\n}\n"
            "[\x80x]\n{\n}\n[]\n{\n}\n[ b c ]\n{\n}\n[_]\n{\n}\n",
            "order.dfn");
  // Bytes from 0x80 up are not letters and sort after every ASCII byte; a
  // prefix sorts before the longer key.
  EXPECT_EQ(keysOf(context.sectionStore),
            (std::vector<std::string>{"", "A", "AB", "B C", "Z", "_", "\x80X", "\xC4", "\xE4"}));
  EXPECT_EQ(context.sectionStore.at("\xE4")->header(), "\xE4");
  EXPECT_EQ(context.sectionStore.at("B C")->header(), "b c");
}

TEST(SectionStore, ASectionIsNumberedByItsOpeningBraceLine) {
  CheckContext context;
  checkText(context, "// list\n[A]\n\n// why\n   \n{\n}\n[B]\n{\nX=1\n}\n", "n.dfn");
  EXPECT_EQ(context.sectionStore.at("A")->lineNumber(), 5);
  EXPECT_EQ(context.sectionStore.at("B")->lineNumber(), 8);
  EXPECT_EQ(context.sectionStore.at("A")->filePath(), "n.dfn");
}

TEST(SectionStore, ASecondOpeningBraceDropsTheOpenSection) {
  CheckContext context;
  checkText(context, "[A]\n{\nX=1\n{\nY=2\n}\n", "d.dfn");
  const DataSection& section = *context.sectionStore.at("A");
  EXPECT_EQ(section.lineNumber(), 3);
  EXPECT_EQ(rawLinesOf(section), std::vector<std::string>{"Y=2"});
}

TEST(SectionStore, SectionsOpenAtAFaultAreNeverFiled) {
  struct Case {
    std::string text;
    std::string fault;
  };
  const std::vector<Case> table = {
      {"[A]\n{\n}\n[B]\n{\nX=1\n", "End of file before closing section found: f.dfn"},
      {"[A]\n{\n}\n[B]\n{\n[C]\n{\n}\n",
       "Section header found while in section or after sectionheader 'B' at line 5 in file: "
       "f.dfn"},
      {"[A]\n{\n}\n[B]\n{\n" + std::string(3000, 'x') + "\n}\n",
       "Line longer than 2047 characters at line: 5 in file: f.dfn"},
      {"[A]\n{\n}\n[B]\n", ""},  // a header never opened is dropped
  };
  for (const Case& c : table) {
    CheckContext context;
    try {
      checkText(context, c.text, "f.dfn");
      EXPECT_EQ(c.fault, "");
    } catch (const CheckError& error) {
      EXPECT_EQ(error.what(), c.fault);
    }
    EXPECT_EQ(keysOf(context.sectionStore), std::vector<std::string>{"A"}) << c.text;
  }
}

TEST(SectionStore, EntriesAreTheCleanedLinesStampedWithFileAndLine) {
  CheckContext context;
  checkText(context,
            "[A]\n{\n  name = dagger  // sharp\nNAME=a//b\n\nplain line\nV=x\r\n"
            "   \n   // only a comment\n\t\v\n}\n   \n[B]\n   \n{\n}\n",
            "dir/e.dfn");
  const DataSection& section = *context.sectionStore.at("A");
  EXPECT_EQ(rawLinesOf(section), (std::vector<std::string>{"name = dagger", "NAME=a", "plain line",
                                                           "V=x", "   ", "   ", "\t\v"}));
  const std::vector<std::int64_t> lineNumbers = {2, 3, 5, 6, 7, 8, 9};
  for (std::size_t i = 0; i < section.entryCount(); ++i) {
    const KeyValue entry = section.entry(i);
    EXPECT_EQ(entry.filePath, "dir/e.dfn") << i;
    EXPECT_EQ(entry.lineNumber, lineNumbers[i]) << i;
  }
  const KeyValue first = section.entry(0);
  EXPECT_EQ(first.key, "name");
  EXPECT_EQ(first.upperKey, "NAME");
  EXPECT_EQ(first.value, "dagger");
  const KeyValue cut = section.entry(1);
  EXPECT_EQ(cut.key, "NAME");
  EXPECT_EQ(cut.value, "a");
  // Blank-only lines outside a section are ignored.
  EXPECT_EQ(context.sectionStore.at("B")->entryCount(), 0U);
}

TEST(SectionStore, CarriageReturnsThatEndNoLineStay) {
  CheckContext context;
  checkText(context, "[A]\n{\nV=x\r\r\nW=x\ry\n}\r", "cr.dfn");
  const DataSection& section = *context.sectionStore.at("A");
  EXPECT_EQ(rawLinesOf(section), (std::vector<std::string>{"V=x\r", "W=x\ry"}));
  EXPECT_EQ(section.entry(0).value, "x");  // the trim takes the CR
  EXPECT_EQ(section.entry(1).value, "x\ry");
}

TEST(SectionStore, FileModeLeavesTheContextsCategoryAlone) {
  CheckContext context;
  EXPECT_EQ(context.categoryNumber, -1);
  checkText(context, "[A]\n{\nX=1\n}\n", "c.dfn");
  EXPECT_EQ(context.categoryNumber, -1);
  EXPECT_EQ(context.categoryDirectory, "");
}

// The engine is part of the loaded record: every section the checker loads,
// whatever it read before, carries one in the default-seeded state.
TEST(DataSection, EverySectionOfALoadedStoreHasADefaultSeededEngine) {
  CheckContext context;
  checkText(context, "[A]\n{\nX=1\n}\n[B]\n{\n}\n[C]\n{\nRANDOM=3\nY=2\n}\n", "r.dfn");
  ASSERT_EQ(context.sectionStore.size(), 3U);
  for (const auto& [key, section] : context.sectionStore) {
    EXPECT_EQ(randomEngine(*section), std::mt19937()) << key;
  }
}

// A moved-from section is a valid empty one: no header, no path, line 0 and
// no entries, whether it was moved by construction or by assignment.
TEST(DataSection, AMovedFromSectionIsValidAndEmpty) {
  DataSection constructed = sectionOfEntries("A", 'a', 3);
  DataSection assigned = sectionOfEntries("B", 'b', 3);
  const DataSection taken(std::move(constructed));
  DataSection target("C", nullptr, 0);
  target = std::move(assigned);
  expectEntries(taken, 'a', 3);
  expectEntries(target, 'b', 3);
  for (const DataSection* empty : {&constructed, &assigned}) {
    EXPECT_EQ(empty->header(), "");          // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(empty->filePath(), "");        // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(empty->lineNumber(), 0);       // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(empty->entryCount(), 0U);      // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(entriesOf(*empty).empty());  // NOLINT(bugprone-use-after-move)
  }
  EXPECT_EQ(DataSection("D", nullptr, 4).filePath(), "");
}

// An entry keeps its line as a distance from its section's line: lines far
// from it, and before it, must read back whole, among near ones, in copies
// and after moves.
TEST(DataSection, KeepsEveryEntryLineWholeHoweverFarFromTheSection) {
  constexpr std::int64_t kSection = std::int64_t{1} << 33;
  constexpr std::int64_t kFar = internal::StoredEntry::kFarLine;
  const std::vector<std::int64_t> lines = {
      kSection + 1,        kSection + kFar - 1, kSection + kFar, kSection + 2, kSection - 1, 0,
      kSection + kFar + 1, INT64_MAX,           kSection + 3};
  DataSection section("S", std::make_shared<const std::string>("f.dfn"), kSection);
  const std::string line = "K=v";
  for (const std::int64_t number : lines) {
    internal::SectionAccess::appendEntry(
        section, line, number,
        internal::DecodedEntry{.key = std::string_view(line).substr(0, 1),
                               .value = std::string_view(line).substr(2)});
  }
  pmr::monotonic_buffer_resource memory;
  const DataSection inMemory(section, internal::InMemory{&memory});
  DataSection copied = inMemory;
  const DataSection moved(std::move(copied));
  for (const DataSection* kept : std::vector<const DataSection*>{&section, &inMemory, &moved}) {
    ASSERT_EQ(kept->entryCount(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(kept->entry(i).lineNumber, lines[i]) << i;
      EXPECT_EQ(kept->entry(i).rawLine, line) << i;
    }
  }
  internal::SectionAccess::reopen(section, "T", 5);
  internal::SectionAccess::appendEntry(
      section, line, 6,
      internal::DecodedEntry{.key = std::string_view(line).substr(0, 1),
                             .value = std::string_view(line).substr(2)});
  EXPECT_EQ(section.entry(0).lineNumber, 6);
}

// The packed record holds a line of at most kMaxEntryLine bytes; a longer one
// is refused, not stored with a cut length.
TEST(DataSection, AnEntryLineLongerThanTheRecordHoldsIsRefused) {
  DataSection section("S", std::make_shared<const std::string>("l.dfn"), 0);
  for (const std::size_t length : {internal::kMaxEntryLine, internal::kMaxEntryLine + 1,
                                   std::size_t{16384}, std::size_t{70000}}) {
    const std::string line = "k=" + std::string(length - 2, 'v');
    const auto decoded = internal::DecodedEntry{.key = std::string_view(line).substr(0, 1),
                                                .value = std::string_view(line).substr(2)};
    if (length <= internal::kMaxEntryLine) {
      internal::SectionAccess::appendEntry(section, line, 1, decoded);
      const KeyValue entry = section.entry(section.entryCount() - 1);
      EXPECT_EQ(entry.rawLine, line);
      EXPECT_EQ(entry.tagText, "k");  // no flag turned on by the length
      EXPECT_EQ(entry.convertedText, entry.value);
    } else {
      const std::size_t before = section.entryCount();
      EXPECT_THROW(internal::SectionAccess::appendEntry(section, line, 1, decoded),
                   std::length_error)
          << length;
      EXPECT_EQ(section.entryCount(), before);
    }
  }
}

}  // namespace
}  // namespace dfn

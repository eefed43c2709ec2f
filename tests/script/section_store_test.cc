// The section store itself (filing, replacing, order, clearing), and what
// checking leaves in it: which sections are filed under which keys, with
// which line numbers and entries.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/records.h"
#include "support/sanitizers.h"

namespace dfn {
namespace {

std::vector<std::string> keysOf(const SectionStore& store) {
  std::vector<std::string> keys;
  for (const auto& [key, section] : store) {
    keys.push_back(key);
  }
  return keys;
}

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
      storeOf({"\xFF", "B", "\x80", "AB", "", "A\x80", "A", "\x7F", "a", "A\x01"});
  EXPECT_EQ(keysOf(store), (std::vector<std::string>{"", "A", "A\x01", "AB", "A\x80", "B", "a",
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
  const std::weak_ptr<DataSection> earlier = store.at("A");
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
  const std::shared_ptr<DataSection> held = store.at("A");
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
  const std::weak_ptr<DataSection> a = store.at("A");
  const std::weak_ptr<DataSection> b = store.at("B");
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
    section.appendEntry(line, static_cast<std::int32_t>(i + 1),
                        DecodedEntry{.key = std::string_view(line).substr(0, 1),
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
    ASSERT_EQ(entry.lineNumber, static_cast<std::int32_t>(i + 1)) << i;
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
  store.insertCopy("SEC", original);
  const DataSection& copy = *store.at("SEC");
  EXPECT_EQ(copy.header(), "Sec");
  EXPECT_EQ(copy.filePath(), "m.dfn");
  expectEntries(copy, 'a', GetParam());
}

TEST_P(SectionStoreMemory, ReplacedCopiesAreReleasedAtOnce) {
  SectionStore store;
  store.insertCopy("A", sectionOfEntries("A", 'a', GetParam()));
  const std::weak_ptr<DataSection> first = store.at("A");
  store.insertCopy("A", sectionOfEntries("A", 'b', GetParam()));
  EXPECT_TRUE(first.expired());
  const std::weak_ptr<DataSection> second = store.at("A");
  store.insertCopy("A", sectionOfEntries("A", 'c', GetParam()));
  EXPECT_TRUE(second.expired());
  EXPECT_EQ(store.size(), 1U);
  expectEntries(*store.at("A"), 'c', GetParam());
}

TEST_P(SectionStoreMemory, SectionsHeldElsewhereOutliveClearingAndRefilling) {
  SectionStore store;
  store.insertCopy("A", sectionOfEntries("A", 'a', GetParam()));
  store.insertCopy("B", sectionOfEntries("B", 'b', GetParam()));
  const std::shared_ptr<DataSection> held = store.at("A");
  const std::weak_ptr<DataSection> watched = store.at("B");
  store.clear();
  EXPECT_TRUE(watched.expired());
  for (int round = 0; round < 3; ++round) {
    for (char tag = 'c'; tag <= 'f'; ++tag) {
      store.insertCopy(std::string(1, tag), sectionOfEntries("X", tag, GetParam()));
    }
    expectEntries(*held, 'a', GetParam());
    store.clear();
  }
  store.insertCopy("G", sectionOfEntries("G", 'g', GetParam()));
  expectEntries(*held, 'a', GetParam());
  expectEntries(*store.at("G"), 'g', GetParam());
}

TEST_P(SectionStoreMemory, AWeakReferenceKeepsTheMemoryFromBeingReused) {
  SectionStore store;
  store.insertCopy("A", sectionOfEntries("A", 'a', GetParam()));
  const DataSection* const first = store.at("A").get();
  auto watched = std::make_unique<std::weak_ptr<DataSection>>(store.at("A"));
  store.clear();
  store.insertCopy("B", sectionOfEntries("B", 'b', GetParam()));
  // A's bookkeeping is alive, so B cannot have been made where A was.
  EXPECT_NE(store.at("B").get(), first);
  // Letting go of the reference writes to its section's bookkeeping, which
  // must not lie in what B's copy took.
  watched.reset();
  expectEntries(*store.at("B"), 'b', GetParam());
}

TEST_P(SectionStoreMemory, AMoveFromAFiledSectionTakesItsBuffersAlong) {
  SectionStore store;
  store.insertCopy("A", sectionOfEntries("A", 'a', GetParam()));
  DataSection moved(std::move(*store.at("A")));
  store.clear();
  for (char tag = 'b'; tag <= 'e'; ++tag) {
    store.insertCopy(std::string(1, tag), sectionOfEntries("X", tag, GetParam()));
  }
  expectEntries(moved, 'a', GetParam());
  const std::string_view line = "Z=1";
  moved.appendEntry(line, 99, DecodedEntry{.key = line.substr(0, 1), .value = line.substr(2)});
  EXPECT_EQ(moved.entry(GetParam()).rawLine, "Z=1");
  EXPECT_EQ(moved.entry(GetParam()).value, "1");
}

TEST_P(SectionStoreMemory, ASectionOutlivesTheStoreThatMadeIt) {
  std::shared_ptr<DataSection> held;
  {
    SectionStore store;
    store.insertCopy("A", sectionOfEntries("A", 'a', GetParam()));
    store.insertCopy("B", sectionOfEntries("B", 'b', GetParam()));
    held = store.at("A");
    SectionStore moved = std::move(store);
    moved.insertCopy("C", sectionOfEntries("C", 'c', GetParam()));
  }
  EXPECT_EQ(held.use_count(), 1);
  expectEntries(*held, 'a', GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SectionStoreMemory,
                         ::testing::Values(std::size_t{0}, std::size_t{3}, std::size_t{12000},
                                           std::size_t{30000}),
                         [](const auto& test) { return "entries" + std::to_string(test.param); });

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
TEST(SectionStoreMemory, FilingGoesOnAfterMemoryRanOut) {
  if (testing::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs far more address space than any limit that "
                    "would make a filing fail";
  }
  constexpr std::size_t kEntries = 12000;  // about 470 KiB a copy, four to a chunk
  const DataSection section = sectionOfEntries("S", 's', kEntries);
  SectionStore store;
  store.insertCopy("0", section);  // the first chunk is made before the limit
  std::size_t filed = 1;
  bool ranOut = false;
  {
    const AddressSpaceLimit limit(rlim_t{1} << 20U);
    if (!limit.active()) {
      GTEST_SKIP() << "the address space could not be limited";
    }
    while (filed < 16 && !ranOut) {
      try {
        store.insertCopy(std::to_string(filed), section);
        ++filed;
      } catch (const std::bad_alloc&) {
        ranOut = true;
      }
    }
  }
  ASSERT_TRUE(ranOut) << "every filing succeeded under the limit";
  ASSERT_EQ(store.size(), filed);
  for (std::size_t more = 0; more < 8; ++more, ++filed) {
    store.insertCopy(std::to_string(filed), section);
  }
  ASSERT_EQ(store.size(), filed);
  for (const auto& [key, copy] : store) {
    SCOPED_TRACE(key);
    expectEntries(*copy, 's', kEntries);
  }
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
  const std::weak_ptr<DataSection> first = context.sectionStore.at("ITEM");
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
  const std::vector<std::int32_t> lineNumbers = {2, 3, 5, 6, 7, 8, 9};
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

TEST(DataSection, ItsRandomEngineIsADefaultSeededMersenneTwister) {
  CheckContext context;
  checkText(context, "[A]\n{\n}\n", "r.dfn");
  const DataSection& section = *context.sectionStore.at("A");
  std::mt19937 engine = section.randomEngine();
  std::mt19937 reference;
  EXPECT_EQ(engine, reference);
  EXPECT_EQ(engine, std::mt19937(5489U));
  std::vector<std::uint32_t> drawn;
  std::vector<std::uint32_t> expected;
  for (int i = 0; i < 1000; ++i) {
    drawn.push_back(engine());
    expected.push_back(reference());
  }
  EXPECT_EQ(drawn, expected);
  engine.discard(10000 - 1000 - 1);
  EXPECT_EQ(engine(), 4123659995U);  // the standard's check value of the 10000th draw
}

}  // namespace
}  // namespace dfn

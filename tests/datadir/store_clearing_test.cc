// Emptying a store on several threads: the same store, and the same
// releases, as SectionStore::clear().
#include "datadir/store_clearing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "datadir/file_sections.h"
#include "dfn/records.h"
#include "script/section_access.h"
#include "support/sanitizers.h"

namespace dfn {
namespace {

using internal::SectionAccess;

DataSection sectionWith(const std::string& header, std::size_t number) {
  DataSection section(header, std::make_shared<const std::string>("s.dfn"), 1);
  const std::string line = "N=" + std::to_string(number);
  SectionAccess::appendEntry(section, line, 2,
                             internal::DecodedEntry{.key = std::string_view(line).substr(0, 1),
                                                    .value = std::string_view(line).substr(2)});
  return section;
}

// Files `count` sections, spread over `runners` lent memories as workers
// would, plus one the store makes itself and one a program files.
void fill(SectionStore& store, std::size_t count, unsigned runners) {
  FileSections sections;
  for (std::size_t i = 0; i < count; ++i) {
    sections.useMemory(SectionAccess::lentMemory(store, i % runners));
    sections.file("KEY " + std::to_string(i) + " OF A HEADER LONG ENOUGH FOR THE HEAP",
                  sectionWith("h", i));
    sections.fileInto(store);
  }
  SectionAccess::insertCopy(store, "OWN", sectionWith("own", 0));
  store.insertOrReplace("PROGRAM", std::make_shared<DataSection>(sectionWith("program", 0)));
}

// Few sections stay on the calling thread; many go to several threads.
TEST(StoreClearing, ReleasesEverySectionBeforeItReturns) {
  for (const std::size_t count : {std::size_t{10}, std::size_t{40000}}) {
    for (const unsigned threads : {1U, 4U, 16U}) {
      SCOPED_TRACE(std::to_string(count) + " sections, " + std::to_string(threads) + " threads");
      SectionStore store;
      fill(store, count, 4);
      std::vector<std::weak_ptr<const DataSection>> watched;
      for (const auto& [key, section] : store) {
        watched.emplace_back(section);
      }
      const std::shared_ptr<const DataSection> held =
          store.at("KEY 3 OF A HEADER LONG ENOUGH FOR THE HEAP");
      Executor executor(threads);
      clearStore(store, executor);
      EXPECT_TRUE(store.empty());
      EXPECT_EQ(store.begin(), store.end());
      std::size_t alive = 0;
      for (const auto& each : watched) {
        alive += each.expired() ? 0 : 1;
      }
      EXPECT_EQ(alive, 1U);
      EXPECT_EQ(held->entry(0).value, "3");
      // The store files afresh, in memories it reused or made anew.
      fill(store, count, 4);
      EXPECT_EQ(store.size(), count + 2);
      EXPECT_EQ(store.at("KEY 3 OF A HEADER LONG ENOUGH FOR THE HEAP")->entry(0).value, "3");
      EXPECT_EQ(held->entry(0).value, "3");
      clearStore(store, executor);
      EXPECT_TRUE(store.empty());
    }
  }
}

// Clearing behind the filing: the store is empty at once and files anew
// while the sections it held are destroyed; after wait() each of them is
// released but one held elsewhere.
TEST(StoreClearing, BehindTheFilingReleasesEverySectionByTheWait) {
  for (const unsigned threads : {1U, 4U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SectionStore store;
    Executor executor(threads);
    ClearingBehind clearing(executor);
    std::vector<std::weak_ptr<const DataSection>> watched;
    std::shared_ptr<const DataSection> held;
    for (int round = 0; round < 3; ++round) {
      fill(store, 40000, 4);
      held = store.at("KEY 3 OF A HEADER LONG ENOUGH FOR THE HEAP");
      watched.clear();
      for (const auto& [key, section] : store) {
        watched.emplace_back(section);
      }
      clearing.clear(store);
      EXPECT_TRUE(store.empty());
      EXPECT_EQ(store.begin(), store.end());
    }
    fill(store, 10, 4);
    EXPECT_EQ(store.size(), 12U);
    EXPECT_EQ(store.at("KEY 3 OF A HEADER LONG ENOUGH FOR THE HEAP")->entry(0).value, "3");
    clearing.wait();
    std::size_t alive = 0;
    for (const auto& each : watched) {
      alive += each.expired() ? 0 : 1;
    }
    EXPECT_EQ(alive, 1U);
    EXPECT_EQ(held->entry(0).value, "3");
  }
}

// The memories emptied behind the filing go, and a view kept into one of
// them must still be reported by the sanitizer build, not read from a
// chunk mapped there later.
TEST(StoreClearing, AViewKeptAcrossAClearBehindIsCaughtByTheSanitizer) {
  if (!testing::kAddressSanitizer) {
    GTEST_SKIP() << "only a build with AddressSanitizer sees poisoned memory";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto keepAcrossAClear = [](bool clear) {
    SectionStore store;
    Executor executor(4);
    ClearingBehind clearing(executor);
    fill(store, 100, 4);
    const KeyValue kept = store.at("KEY 3 OF A HEADER LONG ENOUGH FOR THE HEAP")->entry(0);
    if (clear) {
      clearing.clear(store);
      clearing.wait();
      fill(store, 60, 3);
    }
    const std::string copy(kept.value);
    std::fprintf(stderr, "read %s\n", copy.c_str());
    return copy;
  };
  EXPECT_EQ(keepAcrossAClear(false), "3");
  EXPECT_DEATH(keepAcrossAClear(true), "use-after-poison");
}

}  // namespace
}  // namespace dfn

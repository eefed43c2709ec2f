// The sections a worker files for one file, and how the store takes them: the
// store must end as if each section had been filed in it one by one.
#include "datadir/file_sections.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dfn/records.h"
#include "script/section_access.h"
#include "support/store_keys.h"

namespace dfn {
namespace {

using internal::SectionAccess;
using testing::keysOf;

// A section headed `header` with one entry "V=<value>", of a file named
// after the value, so that the filed copy tells which filing it came from.
DataSection sectionWith(const std::string& header, const std::string& value) {
  DataSection section(header, std::make_shared<const std::string>(value + ".dfn"), 1);
  const std::string line = "V=" + value;
  SectionAccess::appendEntry(section, line, 2,
                             internal::DecodedEntry{.key = std::string_view(line).substr(0, 1),
                                                    .value = std::string_view(line).substr(2)});
  return section;
}

std::string valueOf(const SectionStore& store, const std::string& key) {
  return std::string(store.at(key)->entry(0).value);
}

struct Filing {
  std::string key;
  std::string value;
};

// Files `files` (each a list of filings) one by one in a store, and each
// through FileSections made on the lent memory of another runner, and
// compares keys, sections and order.
void expectFiledAsOneByOne(const std::vector<std::vector<Filing>>& files) {
  SectionStore expected;
  for (const auto& file : files) {
    for (const Filing& filing : file) {
      SectionAccess::insertCopy(expected, filing.key, sectionWith(filing.key, filing.value));
    }
  }
  SectionStore store;
  FileSections sections;
  for (std::size_t number = 0; number < files.size(); ++number) {
    sections.useMemory(SectionAccess::lentMemory(store, number % 3));
    for (const Filing& filing : files[number]) {
      sections.file(filing.key, sectionWith(filing.key, filing.value));
    }
    sections.fileInto(store);
    EXPECT_TRUE(sections.empty());
  }
  ASSERT_EQ(keysOf(store), keysOf(expected));
  for (const auto& [key, section] : expected) {
    EXPECT_EQ(valueOf(store, key), valueOf(expected, key)) << key;
    EXPECT_EQ(store.at(key)->header(), section->header()) << key;
    EXPECT_EQ(store.at(key)->filePath(), section->filePath()) << key;
  }
}

TEST(FileSections, FilesAsTheStoreWouldOneByOne) {
  const std::vector<std::vector<std::vector<Filing>>> cases = {
      {{{"A", "1"}, {"B", "2"}}, {{"C", "3"}}},
      // Replaced within a file, across files, and both.
      {{{"A", "1"}, {"A", "2"}, {"B", "3"}, {"A", "4"}}},
      {{{"A", "1"}, {"B", "2"}}, {{"B", "3"}, {"A", "4"}}, {{"B", "5"}}},
      {{{"X", "1"}, {"X", "2"}}, {{"X", "3"}, {"X", "4"}, {"Y", "5"}, {"X", "6"}}},
      // Files with no section, and a long key that lives on the heap.
      {{}, {{"A LONG HEADER OF MANY BYTES", "1"}}, {}, {{"A LONG HEADER OF MANY BYTES", "2"}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    expectFiledAsOneByOne(cases[i]);
  }
}

// Enough keys that the index of the file and the store's table grow while
// being filled, every one filed again later in the same file.
TEST(FileSections, KeepsEveryKeyOfALargeFileOnceInTheOrderFirstFiled) {
  std::vector<Filing> file;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      std::string key = std::to_string(i);
      key.insert(0, 1, 'K');
      file.push_back({key, std::to_string(round)});
    }
  }
  expectFiledAsOneByOne({file, {{"K7", "later"}}});
}

// A file checked elsewhere (or one with no section) leaves its sections
// empty, with no memory ever set.
TEST(FileSections, NothingFiledFilesNothing) {
  SectionStore store;
  FileSections sections;
  sections.fileInto(store);
  sections.clear();
  EXPECT_TRUE(store.empty());
}

TEST(FileSections, ClearingOrDestroyingReleasesTheSectionsKept) {
  SectionStore store;
  std::weak_ptr<const DataSection> watched;
  {
    FileSections sections;
    sections.useMemory(SectionAccess::lentMemory(store, 0));
    sections.file("A", sectionWith("A", "1"));
    sections.file("B", sectionWith("B", "2"));
    sections.fileInto(store);
    watched = store.at("A");
    sections.file("C", sectionWith("C", "3"));
    sections.clear();
    EXPECT_TRUE(sections.empty());
    sections.file("D", sectionWith("D", "4"));
    sections.file("D", sectionWith("D", "5"));
  }
  EXPECT_EQ(keysOf(store), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(watched.expired());
  // Nothing made in the memory lives after this: a debug build asserts so
  // when the store reuses it.
  store.clear();
  EXPECT_TRUE(watched.expired());
  FileSections again;
  again.useMemory(SectionAccess::lentMemory(store, 0));
  again.file("E", sectionWith("E", "6"));
  again.fileInto(store);
  EXPECT_EQ(valueOf(store, "E"), "6");
}

// Pairs the checker made and pairs a program filed live side by side: a
// copy, a move and clearing treat both alike.
TEST(FileSections, AdoptedPairsCopyMoveAndClearWithTheStore) {
  SectionStore store;
  store.insertOrReplace("P", std::make_shared<DataSection>(sectionWith("P", "program")));
  FileSections sections;
  sections.useMemory(SectionAccess::lentMemory(store, 0));
  sections.file("A", sectionWith("A", "1"));
  sections.file("P", sectionWith("P", "checker"));
  sections.fileInto(store);
  store.insertOrReplace("A", std::make_shared<DataSection>(sectionWith("A", "program")));
  const SectionStore copy(store);
  SectionStore moved(std::move(store));
  EXPECT_TRUE(store.empty());  // NOLINT(bugprone-use-after-move)
  for (const SectionStore* each : std::vector<const SectionStore*>{&copy, &moved}) {
    EXPECT_EQ(keysOf(*each), (std::vector<std::string>{"A", "P"}));
    EXPECT_EQ(valueOf(*each, "A"), "program");
    EXPECT_EQ(valueOf(*each, "P"), "checker");
  }
  const std::shared_ptr<const DataSection> held = moved.at("P");
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(held->entry(0).value, "checker");
  EXPECT_EQ(held.use_count(), 2);  // the copy still holds it
}

}  // namespace
}  // namespace dfn

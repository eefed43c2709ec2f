// SectionLineWriter: the lines of a store, in store order, on any number of
// threads, one store after another.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/json_lines.h"
#include "app/output.h"
#include "script/section_access.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn {
namespace {

// Keys that sort by their bytes as unsigned values: NUL, bytes above 0x7F,
// keys that are prefixes of others, and many that share their first 16
// bytes or more. A store of this many pairs is put in order on several
// threads.
constexpr std::size_t kManyPairs = 20000;

std::string randomKey(std::mt19937& dice) {
  static const std::string kBytes{'\0', '\x01', ' ', '0', 'A', 'Z', '_', '\x7f', '\x80', '\xff'};
  static const std::vector<std::string> kPrefixes = {"", "ITEM_", "A_PREFIX_OF_TWENTY__",
                                                     "A_PREFIX_OF_TWENTY__AND_MORE"};
  std::string key = kPrefixes[dice() % kPrefixes.size()];
  for (std::size_t length = dice() % 24; length > 0; --length) {
    key.push_back(kBytes[dice() % kBytes.size()]);
  }
  return key;
}

// A section of `entries` entries; a few have lines that need escapes.
std::shared_ptr<DataSection> section(std::mt19937& dice, std::size_t entries) {
  auto made = std::make_shared<DataSection>("Header", std::make_shared<const std::string>("a.dfn"),
                                            static_cast<std::int64_t>(dice() % 100));
  for (std::size_t entry = 0; entry < entries; ++entry) {
    const std::string line =
        dice() % 8 == 0 ? "K\"\x01=v\xe9" : "KEY=value " + std::to_string(entry);
    const std::size_t equals = line.find('=');
    internal::SectionAccess::appendEntry(
        *made, line, made->lineNumber() + 1 + static_cast<std::int64_t>(entry),
        internal::DecodedEntry{.key = std::string_view(line).substr(0, equals),
                               .value = std::string_view(line).substr(equals + 1),
                               .tagId = static_cast<TagId>(dice() % 3) - 1});
  }
  return made;
}

SectionStore randomStore(std::uint32_t seed, std::size_t pairs) {
  std::mt19937 dice(seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed is the point
  SectionStore store;
  for (std::size_t pair = 0; pair < pairs; ++pair) {
    // Some sections span several parts of the output.
    store.insertOrReplace(randomKey(dice), section(dice, dice() % 2000 == 0 ? 3000 : dice() % 4));
  }
  return store;
}

// The seeds and sizes of the stores that a writer writes one after another.
struct StoreShape {
  std::uint32_t seed;
  std::size_t pairs;
};

// What one line per section in each store's own iteration order gives.
std::string expectedLines(const std::vector<StoreShape>& shapes) {
  std::string lines;
  for (std::size_t index = 0; index < shapes.size(); ++index) {
    for (const auto& [key, filed] : randomStore(shapes[index].seed, shapes[index].pairs)) {
      appendSectionLine(lines, static_cast<std::int32_t>(index), key, *filed);
    }
  }
  return lines;
}

// The bytes that `writer` writes for the stores, the one at index i as
// category i.
std::string writtenLines(SectionLineWriter& writer, const std::vector<StoreShape>& shapes) {
  const testing::TempTree tree;
  const std::string path = tree.path("lines.json");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) {
    return {};
  }
  {
    Output output(fileno(file));
    for (std::size_t index = 0; index < shapes.size(); ++index) {
      const SectionStore store = randomStore(shapes[index].seed, shapes[index].pairs);
      writer.write(output, static_cast<std::int32_t>(index), store);
    }
    output.flush();
  }
  std::fclose(file);
  return testing::readFile(path);
}

TEST(SectionLineWriter, WritesEachStoreInItsOrderOnAnyNumberOfThreads) {
  // The writer keeps its working memory from one store to the next.
  const std::vector<StoreShape> shapes = {{1, kManyPairs}, {2, 300}, {3, 0}, {4, kManyPairs}};
  const std::string expected = expectedLines(shapes);
  for (const unsigned threads : {1U, 2U, 3U, 16U}) {
    SCOPED_TRACE(threads);
    SectionLineWriter writer(threads);
    EXPECT_TRUE(writtenLines(writer, shapes) == expected);  // not printed: megabytes
  }
}

// A write that fails ends the store's lines with its fault, whatever is made
// ahead on other threads, and the writer writes the next store in full.
TEST(SectionLineWriter, AFailedWriteRaisesAndTheNextStoreIsWrittenWhole) {
  DFN_SKIP_UNDER_WINE("Windows' C runtime ends the program at a write to no descriptor");
  const std::vector<StoreShape> shapes = {{5, kManyPairs}};
  const std::string expected = expectedLines(shapes);
  for (const unsigned threads : {1U, 16U}) {
    SCOPED_TRACE(threads);
    SectionLineWriter writer(threads);
    SectionStore store = randomStore(5, kManyPairs);
    Output nowhere(-1);  // no such descriptor
    EXPECT_THROW(writer.write(nowhere, 0, store), OutputError);
    EXPECT_TRUE(writtenLines(writer, shapes) == expected);
  }
}

}  // namespace
}  // namespace dfn

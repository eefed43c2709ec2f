// The store's key order, put together on several threads: the order of
// std::string, whoever sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "concurrency/ordered_pool.h"
#include "dfn/records.h"
#include "script/section_access.h"

namespace dfn {
namespace {

using internal::SectionAccess;

// Keys that share their first 16 bytes or more, are prefixes of each other,
// hold zero bytes and bytes above 0x7F; none holds the bytes a to z, as a
// store's keys do not.
std::vector<std::string> awkwardKeys(std::size_t count) {
  std::mt19937 random(7);
  const std::vector<std::string> stems = {"",
                                          "A",
                                          "SIXTEEN BYTES OK",
                                          "SIXTEEN BYTES OK ",
                                          std::string("NUL\0INSIDE", 10),
                                          "\xC3\xA9T\xC3\xA9",
                                          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"};
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) {
    std::string key = stems[random() % stems.size()];
    const std::size_t tail = random() % 20;
    for (std::size_t j = 0; j < tail; ++j) {
      unsigned byte = random() % 4 == 0 ? random() % 256 : 'A' + random() % 3;
      if (byte >= 'a' && byte <= 'z') {
        byte -= 'a' - 'A';  // a store's keys are upper-cased
      }
      key += static_cast<char>(byte);
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

TEST(StoreOrder, IsThatOfTheKeysBytesOnAnyNumberOfThreads) {
  const std::vector<std::string> keys = awkwardKeys(40000);
  std::vector<std::string> expected = keys;
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  for (const unsigned threads : {1U, 3U, 16U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SectionStore store;
    const auto section = std::make_shared<DataSection>("h", nullptr, 0);
    for (const std::string& key : keys) {
      store.insertOrReplace(key, section);
    }
    Executor executor(threads);
    std::vector<internal::OrderedKey> working;
    const auto& sorted = SectionAccess::sortedView(
        store, threads,
        [&](std::size_t count, const std::function<void(std::size_t)>& task) {
          OrderedPool pool(executor, [&](std::size_t index, unsigned /*runner*/) { task(index); });
          for (std::size_t index = 0; index < count; ++index) {
            pool.addTask();
          }
          for (std::size_t index = 0; index < count; ++index) {
            pool.awaitTask(index);
          }
        },
        working);
    ASSERT_EQ(sorted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(sorted[i]->first, expected[i]) << i;
    }
    std::size_t at = 0;  // the iterators read the same view
    for (const auto& [key, filed] : store) {
      ASSERT_EQ(key, expected[at++]);
    }
  }
}

}  // namespace
}  // namespace dfn

// The category check as a program calls it: the script file extension, and
// the sweep over every category that hands out each loaded store.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data_tree.h"
#include "dfn/categories.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/query.h"
#include "dfn/records.h"
#include "support/store_keys.h"
#include "support/system_path.h"

namespace dfn::testing {
namespace {

// An extension must start with "."; anything else is refused before the
// store is emptied, since it would match no file and check nothing.
TEST(CheckCategory, RefusesAnExtensionThatDoesNotStartWithADot) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/misc/a.dfn", "[A]\n{\n}\n");
  for (const std::string extension : {"dfn", "", "DFN", "*.dfn", " .dfn"}) {
    CheckContext context;
    checkText(context, "[KEPT]\n{\n}\n", "k.dfn");
    EXPECT_THROW(checkCategory(context, data, 4, extension), std::invalid_argument) << extension;
    EXPECT_EQ(keysOf(context.sectionStore), std::vector<std::string>{"KEPT"}) << extension;
    EXPECT_EQ(context.categoryNumber, -1) << extension;
  }
}

// Without an extension the script files are the ".dfn" ones; another one is
// matched byte for byte, so ".DFN" names other files, not the same ones.
TEST(CheckCategory, ChecksDotDfnFilesUnlessToldOtherwise) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  tree.write("data/misc/lower.dfn", "[LOWER]\n{\n}\n");
  tree.write("data/misc/upper.DFN", "[UPPER]\n{\n}\n");
  tree.write("data/misc/other.scp", "[OTHER]\n{\n}\n");
  const struct {
    std::vector<std::string> extension;  // none, or the one to give
    std::vector<std::string> keys;
  } cases[] = {
      {{}, {"LOWER"}},       {{".dfn"}, {"LOWER"}}, {{".DFN"}, {"UPPER"}},
      {{".scp"}, {"OTHER"}}, {{".txt"}, {}},
  };
  for (const auto& c : cases) {
    CheckContext context;
    if (c.extension.empty()) {
      checkCategory(context, data, 4);
    } else {
      checkCategory(context, data, 4, c.extension.front());
    }
    EXPECT_EQ(keysOf(context.sectionStore), c.keys);
    EXPECT_EQ(context.categoryNumber, 4);
  }
}

// With several threads the next category is read ahead while `loaded` runs:
// each store must still hold its own category alone.
TEST(CheckEveryCategory, HandsEachLoadedStoreToTheCallbackInOrder) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  for (const Category& category : categories()) {
    for (int file = 0; file < 6; ++file) {
      tree.write("data/" + std::string(category.folder) + "/s" + std::to_string(file) + ".dfn",
                 "[IN " + std::to_string(category.number) + "]\n{\n}\n[SAME]\n{\n}\n");
    }
  }
  for (const unsigned threads : {1U, 4U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    CheckContext context;
    std::vector<std::int32_t> numbers;
    const auto loaded = [&](const Category& category, const SectionStore& store) {
      numbers.push_back(category.number);
      EXPECT_EQ(&store, &context.sectionStore);
      EXPECT_EQ(context.categoryNumber, category.number);
      EXPECT_EQ(context.categoryDirectory, under(data, std::string(category.folder)));
      // Each store holds its own category's sections only.
      EXPECT_EQ(keysOf(store),
                (std::vector<std::string>{"IN " + std::to_string(category.number), "SAME"}));
      const std::string_view filedFrom = findSection(store, "same")->filePath();
      bool fromItsFolder = false;
      for (int file = 0; file < 6; ++file) {
        fromItsFolder =
            fromItsFolder || filedFrom == under(data, std::string(category.folder) + "/s" +
                                                          std::to_string(file) + ".dfn");
      }
      EXPECT_TRUE(fromItsFolder) << filedFrom;
    };
    checkEveryCategory(context, data, loaded, threads);
    std::vector<std::int32_t> expected;
    for (std::int32_t number = 0; number < kCategoryCount; ++number) {
      expected.push_back(number);
    }
    EXPECT_EQ(numbers, expected);
  }
}

TEST(CheckEveryCategory, StopsAtTheFirstFault) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree);
  const std::string bad = tree.write("data/misc/bad.dfn", kStartFault);
  tree.write("data/skills/bad.dfn", kStartFault);  // read ahead, never reported
  for (const unsigned threads : {1U, 4U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    CheckContext context;
    std::vector<std::int32_t> numbers;
    try {
      checkEveryCategory(
          context, data,
          [&](const Category& category, const SectionStore& /*store*/) {
            numbers.push_back(category.number);
          },
          threads);
      ADD_FAILURE() << "no fault raised";
    } catch (const CheckError& fault) {
      EXPECT_EQ(fault.what(), startFaultMessage(bad));
    }
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{0, 1, 2, 3}));
  }
}

}  // namespace
}  // namespace dfn::testing

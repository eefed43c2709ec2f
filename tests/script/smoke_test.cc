/*
 * Checks the two ways in: a text handed straight to checkText and read back from the context, and
 * the built program run on a file, with its output, error text and exit status compared as one
 * value.
 */
#include <gtest/gtest.h>

#include "dfn/check.h"
#include "dfn/error.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn {
namespace {

TEST(Smoke, ChecksAText) {
  CheckContext context;
  checkText(context, "[Item]\n{\nNAME=dagger\n}\n", "a.dfn");
  ASSERT_EQ(context.sectionStore.size(), 1U);
  // The text spells the header Item, the store's key is upper case.
  const auto& section = *context.sectionStore.at("ITEM");
  ASSERT_EQ(section.entryCount(), 1U);
  EXPECT_EQ(section.entry(0).upperKey, "NAME");
  EXPECT_EQ(section.entry(0).value, "dagger");
}

TEST(Smoke, RunsTheProgram) {
  testing::TempTree tree;
  const std::string path = tree.write("a.dfn", "{\n");
  const auto result = testing::runProgram(testing::dfncheckPath(), {path});
  EXPECT_EQ(result, (testing::ProgramResult{"", "Section start found before section header at line: 0 in file: " + path + "\n", 1}));
}

}  // namespace
}  // namespace dfn

// The example data directory is complete and clean, and its priority list matters.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data_tree.h"
#include "support/system_path.h"

namespace dfn::testing {
namespace {

const std::string kExample = systemPath(DFN_EXAMPLE_DATA_DIRECTORY);

TEST(ExampleData, HasEveryCategoryAndNoFault) {
  EXPECT_EQ(runDfncheck({kExample}),
            succeeded(progressThrough(23) + line("No syntax errors detected ")));
}

TEST(ExampleData, LetsTheDeferredFileReplaceTheEarlierDagger) {
  const ProgramResult dump = runDfndump({kExample, "0"});
  // A failed run stops the test here and shows its error text; otherwise at() below would throw on
  // a missing key and hide the cause.
  ASSERT_EQ(dump.status, 0) << dump.err;
  const std::map<std::string, std::string> filedBy = filePathsByKey(dump.out);
  EXPECT_EQ(filedBy.at("DAGGER"), under(kExample, "items/overrides.dfn"));
  // LONGSWORD is the counter-check: a dump that named overrides.dfn for every key would pass the
  // line above but fail here.
  EXPECT_EQ(filedBy.at("LONGSWORD"), under(kExample, "items/weapons/blades.dfn"));
}

}  // namespace
}  // namespace dfn::testing

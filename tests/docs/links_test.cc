/*
 * Checks the anchors made from a guide's headings and the report on its relative links, with small
 * Markdown texts and results written out in full. The second test writes its guides to a temporary
 * tree, because brokenLinks takes a path and looks up the linked files.
 */
#include "docs/links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace dfn::testing {
namespace {

// A repeated heading text gets a number: the first "Messages" gives messages, the second
// messages-1, whatever their levels.
TEST(Links, HeadingsGiveTheAnchorsOfTheCodeHosts) {
  const std::string text =
      "# Data directories\n"
      "## `dfndump`: the records\n"
      "```sh\n"
      "# not a heading\n"
      "```\n"
      "## Messages of the data-directory modes\n"
      "#no heading\n"
      "### Messages\n"
      "## Messages\n";
  EXPECT_EQ(
      headingAnchors(text),
      (std::vector<std::string>{"data-directories", "dfndump-the-records",
                                "messages-of-the-data-directory-modes", "messages", "messages-1"}));
}

TEST(Links, ABrokenRelativeLinkIsNamedWithItsLine) {
  const TempTree tree;
  tree.write("docs/b.md", "# B\n## Part two\n");
  const std::string guide =
      tree.write("docs/a.md",
                 "# A\n"
                 "[b](b.md), [part](b.md#part-two), [here](#a), [web](https://example.org/x.md)\n"
                 "`[code](none.md)`\n"
                 "```\n[fenced](none.md)\n```\n"
                 "[gone](c.md) and [no part](b.md#part-three)\n");
  EXPECT_EQ(brokenLinks(guide), guide + ":7: (c.md): no file " + tree.path("docs/c.md") + "\n" +
                                    guide + ":7: (b.md#part-three): no such heading in " +
                                    tree.path("docs/b.md") + "\n");
}

}  // namespace
}  // namespace dfn::testing

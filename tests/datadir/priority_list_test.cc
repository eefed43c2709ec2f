// readPriorityList on priority.nfo files of every shape.
#include "datadir/priority_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dfn/records.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn {
namespace {

using testing::TempTree;

// Only the category directory is set in the context, so the reader has to find priority.nfo in it
// by itself.
PriorityList readFrom(const TempTree& tree) {
  CheckContext context;
  context.categoryDirectory = tree.root();
  return readPriorityList(context);
}

PriorityList listOf(std::string_view content) {
  const TempTree tree;
  tree.write("priority.nfo", content);
  return readFrom(tree);
}

struct ListCase {
  std::string_view what;
  std::string content;
  PriorityList names;
};

TEST(ReadPriorityList, TrimsUpperCasesAndMergesTheNames) {
  // The two contents with a NUL pass their length, or the string would end at the first NUL. The
  // 23 bytes are "a.dfn", NUL, "b.dfn", LF, two blanks, "c.dfn", a blank, NUL, "x" and LF: b.dfn
  // must not show up, yet the line after it is still read.
  const ListCase cases[] = {
      {"empty file", "", {}},
      {"white space only", "\n \n\t\t\n\r\n \v\f \n   ", {}},
      {"one name", "guards.dfn\n", {"GUARDS.DFN"}},
      {"blanks, tabs and CR around", " \t guards.dfn \t\r\n", {"GUARDS.DFN"}},
      {"three cases, one member", "Foo.dfn\nFOO.DFN\nfoo.dfn\n", {"FOO.DFN"}},
      {"comment-like line is a name", "//skip.dfn\n", {"//SKIP.DFN"}},
      {"inner blanks kept", "  my  town.dfn  \n", {"MY  TOWN.DFN"}},
      {"inner CR kept", "a\rb.dfn\n", {"A\rB.DFN"}},
      {"last line without LF", "a.dfn\nb.dfn", {"A.DFN", "B.DFN"}},
      {"directory part kept", "sub/a.dfn\n", {"SUB/A.DFN"}},
      {"bytes from 0x80 unchanged",
       "\xe9t\xe9.dfn\n\xc3\xa4x.dfn\n",
       {"\xe9T\xe9.DFN", "\xc3\xa4X.DFN"}},
      {"digits and marks unchanged", "z_1-2.dfn\n", {"Z_1-2.DFN"}},
      {"NUL cuts the line", std::string("a.dfn\0b.dfn\n  c.dfn \0x\n", 23), {"A.DFN", "C.DFN"}},
      {"NUL first empties the line", std::string("\0b.dfn\nd.dfn\n", 13), {"D.DFN"}},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(listOf(c.content), c.names) << c.what;
  }
}

// The line end does not count towards the 2047 characters, so the name stays whole before LF,
// before CR LF and at the end of the file.
TEST(ReadPriorityList, KeepsA2047CharacterLineAndReadsOn) {
  const std::string name(2047, 'n');
  EXPECT_EQ(listOf(name + "\nnext.dfn\n"), (PriorityList{std::string(2047, 'N'), "NEXT.DFN"}));
  EXPECT_EQ(listOf(name), (PriorityList{std::string(2047, 'N')}));
  // The CR of a CR LF pair is not read as a character.
  EXPECT_EQ(listOf(name + "\r\nnext.dfn\n"), (PriorityList{std::string(2047, 'N'), "NEXT.DFN"}));
}

// 2048 is the shortest length that is cut. Leading blanks count too: 2040 of them and "late.df"
// fill the 2047 characters, so the final "n" is lost and LATE.DF remains.
TEST(ReadPriorityList, CutsALongerLineAndReadsNothingAfterIt) {
  const PriorityList cut{"FIRST.DFN", std::string(2047, 'N')};
  EXPECT_EQ(listOf("first.dfn\n" + std::string(2048, 'n') + "\nnext.dfn\n"), cut);
  EXPECT_EQ(listOf("first.dfn\n" + std::string(5000, 'n') + "\nnext.dfn\n"), cut);
  // The 2047 characters are trimmed like any line.
  EXPECT_EQ(listOf(std::string(2040, ' ') + "late.dfn\nnext.dfn\n"), (PriorityList{"LATE.DF"}));
}

TEST(ReadPriorityList, IsEmptyWithoutAReadableFile) {
  const TempTree missing;
  EXPECT_EQ(readFrom(missing), PriorityList{});

  const TempTree directory;
  // Writing a file below it makes priority.nfo itself a directory.
  directory.write("priority.nfo/a.dfn", "a.dfn\n");
  EXPECT_EQ(readFrom(directory), PriorityList{});

  // The skip comes after the two cases that need no link, so those still run under wine.
  DFN_SKIP_UNDER_WINE("wine makes no symbolic links");
  const TempTree dangling;
  dangling.symlink("priority.nfo", "nowhere.nfo");
  EXPECT_EQ(readFrom(dangling), PriorityList{});
}

TEST(ReadPriorityList, FollowsASymbolicLink) {
  DFN_SKIP_UNDER_WINE("wine makes no symbolic links");
  const TempTree tree;
  // The target has another name and folder, so LATE.DFN can only come from following the link.
  tree.write("lists/order.txt", "late.dfn\n");
  tree.symlink("priority.nfo", "lists/order.txt");
  EXPECT_EQ(readFrom(tree), PriorityList{"LATE.DFN"});
}

}  // namespace
}  // namespace dfn

// The checker tells CheckContext::filed of every section it files.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "dfn/check.h"
#include "dfn/query.h"

namespace dfn {
namespace {

// Records what the checker reports through CheckContext::filed and compares it with the expected
// sections. filedSections sets the observer before it starts the check and copies the fields of
// each report into a Seen, whose defaulted equality lets whole lists be compared. One test follows
// the order and line numbers through repeated, faulty and unclosed sections; the other lets the
// observer throw.
struct Seen {
  std::string key;
  std::string header;
  std::int64_t headerLine;
  std::int64_t startLine;
  std::int64_t endLine;
  std::size_t entries;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> filedSections(std::string_view text) {
  std::vector<Seen> seen;
  CheckContext context;
  context.filed = [&](const FiledSection& filed) {
    seen.push_back({std::string(filed.key), filed.section.header(), filed.headerLine,
                    filed.section.lineNumber(), filed.endLine, filed.section.entryCount()});
  };
  // Uses the gathering check, so a fault in the text does not end the run before later sections
  // are filed.
  checkTextAll(context, text, "a.dfn");
  return seen;
}

TEST(FiledSections, AreToldInFilingOrderWithTheirLines) {
  const std::string text =
      "// two sections of one key, a reopened one, a fault between and an open one\n"
      "[Item]\n"         // 1
      "{\n"              // 2
      "NAME=a\n"         // 3
      "}\n"              // 4
      "\n"               // 5
      "[ITEM]\n"         // 6
      "{\n"              // 7
      "[Bad]\n"          // 8: a fault; the line counts as empty
      "X=1\n"            // 9
      "{\n"              // 10: reopens, the entry before goes
      "Y=2\n"            // 11
      "Z=3\n"            // 12
      "}\n"              // 13
      "[Open]\n{\nW\n";  // never closed
  // Both spellings share the key "ITEM" while the header stays as written. The second section
  // starts at 10, its last opening brace, not at 7, and keeps only Y and Z.
  EXPECT_EQ(filedSections(text),
            (std::vector<Seen>{{"ITEM", "Item", 1, 2, 4, 1}, {"ITEM", "ITEM", 6, 10, 13, 2}}));
}

TEST(FiledSections, WhatTheObserverRaisesEndsTheCheck) {
  CheckContext context;
  int calls = 0;
  context.filed = [&](const FiledSection& /*filed*/) {
    ++calls;
    throw std::runtime_error("stop");
  };
  EXPECT_THROW(checkText(context, "[A]\n{\n}\n[B]\n{\n}\n", "a.dfn"), std::runtime_error);
  EXPECT_EQ(calls, 1);
  // The exception leaves before the reported section is in the store, so not even "A" is found
  // there.
  EXPECT_TRUE(context.sectionStore.empty());
}

}  // namespace
}  // namespace dfn

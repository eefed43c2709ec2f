// CheckContext::filed on several threads: the calls, their order and their
// data are those of one thread, and each is made on the calling thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "data_tree.h"
#include "dfn/categories.h"
#include "dfn/check.h"
#include "dfn/records.h"

namespace dfn::testing {
namespace {

// A tree of several categories, each with files in nested folders, one
// held back by priority.nfo, headers filed again in the same file and in
// later files, comments between a header and its "{", entries that each
// category's rule decodes its own way (an empty value is dropped by the item
// rule), and one faulty file.
std::string plantFilingTree(const TempTree& tree) {
  const std::string data = plantDataDirectory(tree);
  for (const int number : {0, 1, 5, 23}) {
    const std::string folder = "data/" + std::string(kCategoryDirectories[number]) + "/";
    tree.write(folder + "priority.nfo", "first.dfn\n");
    for (int file = 0; file < 40; ++file) {
      std::string text;
      for (int section = 0; section < 12; ++section) {
        const int key = (file * 7 + section * 3) % 9;  // each file files some again
        text += "// section " + std::to_string(section) + "\n[Key " + std::to_string(key) + "]\n";
        if (section % 4 == 1) {
          text += "// between\n\n";
        }
        text += "{\nNAME=n" + std::to_string(file) + "\nID=0x" + std::to_string(section) +
                "\n\nVALUE=" + std::to_string(key * file) + "\nname=\n}\n";
      }
      const std::string nested = file % 3 == 0 ? "deep/er/" : "";
      const std::string name = file == 0 ? "first.dfn" : "f" + std::to_string(file) + ".dfn";
      tree.write(folder + nested + name, text);
    }
    if (number == 5) {
      tree.write(folder + "zz/broken.dfn", "[Broken]\n{\nA=1\n");
    }
  }
  return data;
}

// What one call told: its key, lines, the section's file and entries.
std::string describe(const FiledSection& filed) {
  std::string text = std::string(filed.key) + " " + std::to_string(filed.headerLine) + " " +
                     std::to_string(filed.section.lineNumber()) + " " +
                     std::to_string(filed.endLine) + " " + std::string(filed.section.filePath());
  for (std::size_t i = 0; i < filed.section.entryCount(); ++i) {
    const KeyValue entry = filed.section.entry(i);
    text += " | " + std::to_string(entry.lineNumber) + " " + std::string(entry.rawLine) + " " +
            std::string(entry.tagText) + " " + std::string(entry.convertedText) + " " +
            std::to_string(entry.convertedNumber);
  }
  return text;
}

struct Told {
  std::vector<std::string> calls;  // calls and the faults, in the order told
  bool allOnTheCallingThread = true;
};

Told tellEveryFiling(const std::string& data, unsigned threads, bool gather) {
  Told told;
  CheckContext context;
  const std::thread::id caller = std::this_thread::get_id();
  context.filed = [&](const FiledSection& filed) {
    told.calls.push_back(describe(filed));
    told.allOnTheCallingThread &= std::this_thread::get_id() == caller;
  };
  for (const std::int32_t number : {0, 1, 5, 23}) {
    if (gather) {
      checkCategoryAll(
          context, data, number, ".dfn",
          [&](const CheckError& fault) {
            told.calls.push_back(std::string("fault: ") + fault.what());
          },
          threads);
    } else {
      try {
        checkCategory(context, data, number, ".dfn", threads);
      } catch (const CheckError& fault) {
        told.calls.push_back(std::string("raised: ") + fault.what());
      }
    }
    told.calls.push_back("store of " + std::to_string(number) + ": " +
                         std::to_string(context.sectionStore.size()));
  }
  return told;
}

TEST(FiledOnSeveralThreads, TellsTheFilingsOfOneThreadInTheirOrder) {
  const TempTree tree;
  const std::string data = plantFilingTree(tree);
  for (const bool gather : {false, true}) {
    SCOPED_TRACE(gather ? "every fault" : "first fault");
    const Told alone = tellEveryFiling(data, 1, gather);
    ASSERT_GT(alone.calls.size(), 3U * 40 * 12);  // the fault ends one category early
    for (const unsigned threads : {2U, 8U}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const Told many = tellEveryFiling(data, threads, gather);
      EXPECT_TRUE(many.allOnTheCallingThread);
      ASSERT_EQ(many.calls.size(), alone.calls.size());
      for (std::size_t i = 0; i < alone.calls.size(); ++i) {
        ASSERT_EQ(many.calls[i], alone.calls[i]) << "call " << i;
      }
    }
  }
}

// What `filed` raises ends the check and passes out of it, on any number of
// threads, after the same calls.
TEST(FiledOnSeveralThreads, WhatItRaisesEndsTheCheck) {
  const TempTree tree;
  const std::string data = plantFilingTree(tree);
  for (const unsigned threads : {1U, 8U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    CheckContext context;
    int calls = 0;
    context.filed = [&](const FiledSection& /*filed*/) {
      if (++calls == 100) {
        throw std::runtime_error("enough");
      }
    };
    EXPECT_THROW(checkCategory(context, data, 1, ".dfn", threads), std::runtime_error);
    EXPECT_EQ(calls, 100);
  }
}

}  // namespace
}  // namespace dfn::testing

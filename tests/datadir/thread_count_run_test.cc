// Any number of threads gives the output of one, to the byte.
//
// Generated data directories, with faults planted at random places (in
// regular files, in priority-listed files, folders that cannot be listed,
// files that cannot be opened or are gone), are checked and dumped with one
// thread and with several: standard output, standard error and the exit
// status must be the same, also with the warnings asked for. Checked
// through the library with every warning, the findings and the loaded
// stores must be the same too.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data_tree.h"
#include "datadir/category_check.h"
#include "dfn/check.h"
#include "dfn/error.h"
#include "dfn/records.h"

namespace dfn::testing {
namespace {

// A small random stream of its own, so that the trees are the same on every
// platform.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  // A number from 0 to `count` - 1.
  std::size_t below(std::size_t count) { return engine_() % count; }
  bool oneIn(std::size_t count) { return below(count) == 0; }
  template <typename T>
  const T& pick(const std::vector<T>& choices) {
    return choices[below(choices.size())];
  }

 private:
  std::mt19937 engine_;  // NOLINT(cert-msc32-c,cert-msc51-cpp): a fixed seed is the point
};

// Names shared between folders, so that a priority-listed name defers
// files at several depths, and headers shared between files, so that the
// store shows which file filed last.
const std::vector<std::string> kFileNames = {"a.dfn",     "b.dfn",   "c.dfn", "weapons.dfn",
                                             "Armor.dfn", "x.y.dfn", "z.dfn"};
const std::vector<std::string> kFolders = {"", "one/", "two/", "one/deep/", "two/three/four/"};
const std::vector<std::string> kHeaders = {"Dagger", "dagger", "Sword", "Shield",
                                           "Potion", "Orc",    "Bow",   "Ring"};
const std::vector<std::string> kEntries = {
    "NAME=a thing", "ID=0x0f52", "WEIGHT=10", "DEX=5 10", "NEWBIE", "value = 7", "COLOR=0x0481",
    "SPAWN=12 24", "TEXT=caf\xe9", "  HP = 3 // hit points",
    // What the server loads otherwise than written: warnings.
    "DAMGE=4", "OUTPUT=http://x", "    // indented", "NAME no equals", "NAME=", "} after"};
const std::vector<std::string> kFaultLines = {"{", "}", "[Unclosed", "[Twice]\n[Again]",
                                              std::string(2100, 'x')};

// What was planted, for the trace of a failing case.
struct PlantedTree {
  std::string data;
  std::vector<std::string> notes;
};

std::string scriptText(Dice& dice, bool faulty) {
  std::string text;
  const std::string_view lineEnd = dice.oneIn(5) ? "\r\n" : "\n";
  const std::size_t sections = 1 + dice.below(6);
  const std::size_t faultAt = faulty ? dice.below(sections + 1) : sections + 1;
  for (std::size_t section = 0; section <= sections; ++section) {
    if (section == faultAt) {
      text.append(dice.pick(kFaultLines)).append(lineEnd);
    }
    if (section == sections) {
      break;
    }
    text.append("// section ").append(std::to_string(section)).append(lineEnd);
    text.append("[").append(dice.pick(kHeaders)).append("]").append(lineEnd);
    text.append("{").append(lineEnd);
    for (std::size_t entry = dice.below(5); entry > 0; --entry) {
      text.append(dice.pick(kEntries)).append(lineEnd);
    }
    text.append("}").append(lineEnd);
  }
  if (faulty && dice.oneIn(4)) {
    text.append("[Open]").append(lineEnd).append("{").append(lineEnd);  // ends inside
  }
  return text;
}

// A data directory with script files in a few categories; `unprivileged`:
// the runs cannot read what is made unreadable.
PlantedTree plantTree(const TempTree& tree, std::uint32_t seed, bool unprivileged) {
  Dice dice(seed);
  // Now and then a category between the planted ones has no directory: the
  // run ends there, or with --all reports it in its place.
  const int missing = dice.oneIn(3) ? std::array{1, 3, 13}[dice.below(3)] : -1;
  PlantedTree planted{plantDataDirectory(tree, "data", missing), {}};
  if (missing >= 0) {
    planted.notes.push_back("no directory for category " + std::to_string(missing));
  }
  for (const std::string_view category : {"items", "create", "misc", "spawn"}) {
    const std::string directory = "data/" + std::string(category) + "/";
    const std::size_t files = 5 + dice.below(25);
    std::string priority;
    for (std::size_t listed = dice.below(3); listed > 0; --listed) {
      priority.append(" ").append(dice.pick(kFileNames)).append("\n");
    }
    tree.write(directory + "priority.nfo", priority);
    for (std::size_t file = 0; file < files; ++file) {
      const std::string relative =
          directory + dice.pick(kFolders) + std::to_string(file) + dice.pick(kFileNames);
      const bool faulty = dice.oneIn(12);
      tree.write(relative, scriptText(dice, faulty));
      if (faulty) {
        planted.notes.push_back("fault in " + relative);
      }
    }
    for (const std::string& name : kFileNames) {  // some listed names, with or without faults
      if (dice.oneIn(3)) {
        std::string relative = directory;
        relative.append(dice.pick(kFolders)).append(name);
        const bool faulty = dice.oneIn(4);
        tree.write(relative, scriptText(dice, faulty));
        if (faulty) {
          planted.notes.push_back("fault in " + relative);
        }
      }
    }
    if (dice.oneIn(3)) {  // never read
      const std::string relative = directory + dice.pick(kFolders) + "odd.DFN";
      tree.write(relative, scriptText(dice, false));
      planted.notes.push_back("case of extension " + relative);
    }
    if (dice.oneIn(4)) {
      const std::string relative = directory + dice.pick(kFolders) + "gone.dfn";
      tree.symlink(relative, "removed.dfn");
      planted.notes.push_back("dangling link " + relative);
    }
    if (unprivileged && dice.oneIn(5)) {
      const std::string relative = directory + dice.pick(kFolders) + "locked.dfn";
      tree.write(relative, "[Locked]\n{\n}\n");
      tree.chmod(relative, 0);
      planted.notes.push_back("unreadable file " + relative);
    }
    if (unprivileged && dice.oneIn(6)) {
      const std::string relative = directory + "one/shut";
      tree.write(relative + "/inside.dfn", "[Inside]\n{\n}\n");
      tree.chmod(relative, 0);
      planted.notes.push_back("unreadable folder " + relative);
    }
  }
  if (dice.oneIn(2)) {  // outside every category
    const std::string relative = "data/" + dice.pick(kFolders) + "stray.dfn";
    tree.write(relative, scriptText(dice, false));
    planted.notes.push_back("outside the categories " + relative);
  }
  return planted;
}

ProgramResult run(const std::string& program, const std::vector<std::string>& arguments,
                  const std::optional<uid_t>& user, unsigned jobs) {
  RunOptions options;
  options.user = user;
  options.environment.emplace_back("DFN_JOBS", std::to_string(jobs));
  return runProgram(program, arguments, options);
}

TEST(ThreadCounts, GiveTheOutputOfOneThreadOnGeneratedTrees) {
  constexpr std::uint32_t kTrees = 12;
  std::size_t faulted = 0;
  for (std::uint32_t seed = 1; seed <= kTrees; ++seed) {
    const TempTree tree;
    const bool unprivileged = unprivilegedRunWorks(tree);
    const std::optional<uid_t> user = unprivileged ? unprivilegedUser() : std::nullopt;
    const PlantedTree planted = plantTree(tree, seed, unprivileged);
    std::string trace = "seed " + std::to_string(seed);
    for (const std::string& note : planted.notes) {
      trace.append("; ").append(note);
    }
    SCOPED_TRACE(trace);
    for (const std::string& program : {dfncheckPath(), dfndumpPath()}) {
      std::vector<std::vector<std::string>> runs = {
          {planted.data}, {planted.data, "0"}, {planted.data, "14"}, {"--warnings", planted.data}};
      if (program == dfncheckPath()) {  // every fault, in the order of one thread
        runs.push_back({"--all", planted.data});
        runs.push_back({"--all", "--format=json", planted.data, "0"});
        runs.push_back({"--all", "--warnings", planted.data});
        runs.push_back({"--all", "--strict", "--format=json", planted.data, "14"});
      }
      for (const std::vector<std::string>& arguments : runs) {
        const ProgramResult one = run(program, arguments, user, 1);
        faulted += one.status != 0 ? 1 : 0;
        for (const unsigned jobs : {3U, 16U}) {
          SCOPED_TRACE("DFN_JOBS=" + std::to_string(jobs));
          EXPECT_EQ(run(program, arguments, user, jobs), one);
        }
      }
    }
  }
  // The trees are faulty often enough for the faults to count.
  EXPECT_GT(faulted, 10U);
}

// A finding, written out in full.
std::string describe(const CheckError& finding) {
  std::string text(faultCodeName(finding.code()));
  text.append(" ").append(finding.path().value_or("-"));
  if (finding.line()) {
    text.append(":").append(std::to_string(*finding.line()));
  }
  return text.append(" ").append(finding.what()).append("\n");
}

// The store, written out in full.
std::string dumpOf(const SectionStore& store) {
  std::string text;
  for (const auto& [key, section] : store) {
    text.append(key).append(" ").append(section->header()).append(" ");
    text.append(section->filePath()).append(":").append(std::to_string(section->lineNumber()));
    for (std::size_t index = 0; index < section->entryCount(); ++index) {
      const KeyValue entry = section->entry(index);
      text.append("|").append(std::to_string(entry.lineNumber)).append(" ");
      text.append(entry.rawLine).append("=").append(entry.convertedText);
    }
    text.append("\n");
  }
  return text;
}

// The findings of checking `numbers` of `data` with every warning, and the
// store after each category and at the end, in one text.
std::string findingsAndStores(const std::string& data, std::span<const std::int32_t> numbers,
                              bool allFaults, unsigned threads) {
  std::string text;
  CheckContext context;
  const CategorySteps steps{
      [&](std::int32_t number) {
        text.append("category ").append(std::to_string(number));
        text.append("\n");
      },
      [&](std::int32_t /*number*/) { text.append(dumpOf(context.sectionStore)); },
      {}};
  try {
    checkCategories(
        context, data, numbers, ".dfn", CheckOptions{allFaults, WarningSet::all(), threads},
        [&](const CheckError& finding) { text.append(describe(finding)); }, steps);
  } catch (const CheckError& fault) {
    text.append("raised ").append(describe(fault));
  }
  return text.append("end\n").append(dumpOf(context.sectionStore));
}

TEST(ThreadCounts, GiveTheFindingsAndStoresOfOneThreadWithWarnings) {
  constexpr std::uint32_t kTrees = 12;
  std::array<std::int32_t, 24> every{};
  for (std::int32_t number = 0; number < 24; ++number) {
    every[static_cast<std::size_t>(number)] = number;
  }
  const std::array<std::int32_t, 1> items{0};
  const std::array<std::int32_t, 1> spawn{14};
  std::size_t warned = 0;
  for (std::uint32_t seed = 1; seed <= kTrees; ++seed) {
    const TempTree tree;
    const PlantedTree planted = plantTree(tree, seed, false);
    std::string trace = "seed " + std::to_string(seed);
    for (const std::string& note : planted.notes) {
      trace.append("; ").append(note);
    }
    SCOPED_TRACE(trace);
    for (const std::span<const std::int32_t> numbers :
         {std::span<const std::int32_t>(every), std::span<const std::int32_t>(items),
          std::span<const std::int32_t>(spawn)}) {
      for (const bool allFaults : {true, false}) {
        SCOPED_TRACE(allFaults ? "every fault" : "the first fault");
        const std::string one = findingsAndStores(planted.data, numbers, allFaults, 1);
        warned += one.find("section-replaced") != std::string::npos ? 1 : 0;
        for (const unsigned threads : {3U, 16U}) {
          SCOPED_TRACE(std::to_string(threads) + " threads");
          EXPECT_EQ(findingsAndStores(planted.data, numbers, allFaults, threads), one);
        }
      }
    }
  }
  // The trees replace sections often enough for their order to count.
  EXPECT_GT(warned, 20U);
}

// Categories of two and three files, each a key of the file before it and
// warnings before and after that key's section: checked alone, the calling thread
// checks the last file straight into the store while workers check the
// others, and the replacements each way finds, and their places among the
// file's other findings, are those of one thread. Made a few times over:
// which thread checks what is up to the threads.
TEST(ThreadCounts, GiveTheReplacementsOfOneThreadOnEitherPath) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree, "data");
  const std::string replacing =
      "[Z]\n{\n}\n[Y]\n{\nOUTPUT=http://y\n}\n[X]\n{\nDAMGE=1\n}\n[V]\n{\nOUTPUT=http://v\n}\n";
  tree.write("data/items/a.dfn", "[X]\n{\nNAME=a\n}\n[Y]\n{\n}\n");
  tree.write("data/items/b.dfn", replacing);
  tree.write("data/npc/a.dfn", "[X]\n{\nNAME=a\n}\n[Y]\n{\n}\n");
  tree.write("data/npc/b.dfn", replacing);
  tree.write("data/npc/c.dfn", "[W]\n{\n}\n" + replacing);
  tree.write("data/create/priority.nfo", "b.dfn\n");
  tree.write("data/create/a.dfn", "[X]\n{\nNAME=a\n}\n[Y]\n{\n}\n");
  tree.write("data/create/b.dfn", replacing);
  tree.write("data/create/c.dfn", "[Y]\n{\n    // blank\n}\n");
  constexpr int kRounds = 8;
  for (const std::int32_t number : {0, 1, 2}) {
    const std::array<std::int32_t, 1> numbers{number};
    for (const bool allFaults : {true, false}) {
      const std::string one = findingsAndStores(data, numbers, allFaults, 1);
      EXPECT_NE(one.find("section-replaced " + tree.path("data/")), std::string::npos) << one;
      for (int round = 0; round < kRounds; ++round) {
        for (const unsigned threads : {3U, 16U}) {
          EXPECT_EQ(findingsAndStores(data, numbers, allFaults, threads), one)
              << "category " << number << ", " << threads << " threads";
        }
      }
    }
  }
}

// A category large enough that its keys are put in order on several threads
// and its lines written in many parts, one section spanning several, then a
// fault in the next category: the records before the fault, and the fault,
// are those of one thread.
TEST(ThreadCounts, DumpALargeCategoryThenAFaultAsOneThread) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree, "data");
  std::string big = "[Big]\n{\n";
  for (int entry = 0; entry < 3000; ++entry) {
    big.append("NAME=entry ").append(std::to_string(entry)).append("\n");
  }
  big.append("}\n");
  for (int file = 0; file < 4; ++file) {
    std::string text = file == 2 ? big : "";
    for (int section = 0; section < 6000; ++section) {
      // Shared names: a later file replaces what an earlier one filed.
      text.append("[Item_").append(std::to_string(section + file * 5000));
      text.append("]\n{\nNAME=a thing\nWEIGHT=").append(std::to_string(file)).append("\n}\n");
    }
    tree.write("data/items/" + std::to_string(file) + ".dfn", text);
  }
  tree.write("data/npc/a.dfn", "[Guard]\n{\nNAME=guard\n}\n");
  tree.write("data/npc/b.dfn", std::string(kStartFault));
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{data}, {data, "0"}}) {
    const ProgramResult one = run(dfndumpPath(), arguments, std::nullopt, 1);
    EXPECT_GT(one.out.size(), std::size_t{2} << 20);
    for (const unsigned jobs : {3U, 16U}) {
      SCOPED_TRACE("DFN_JOBS=" + std::to_string(jobs));
      EXPECT_TRUE(run(dfndumpPath(), arguments, std::nullopt, jobs) == one);  // megabytes
    }
  }
  const ProgramResult all = run(dfndumpPath(), {data}, std::nullopt, 1);
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.err, line(startFaultMessage(tree.path("data/npc/b.dfn"))));
}

TEST(ThreadCounts, OutsideOneTo1024AreAUsageFault) {
  const TempTree tree;
  const std::string data = plantDataDirectory(tree, "data");
  for (const std::string_view value :
       {"0", "1025", "", " 4", "4 ", "+4", "-1", "4x", "0x10", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    RunOptions options;
    options.environment.emplace_back("DFN_JOBS", value);
    const ProgramResult fault{
        "", "DFN_JOBS must be a number from 1 to 1024: " + std::string(value) + "\n", 1};
    EXPECT_EQ(runProgram(dfncheckPath(), {data}, options), fault);
    EXPECT_EQ(runProgram(dfndumpPath(), {data}, options), fault);
  }
  for (const std::string_view value : {"1", "0007", "1024"}) {
    SCOPED_TRACE(value);
    RunOptions options;
    options.environment.emplace_back("DFN_JOBS", value);
    EXPECT_EQ(runProgram(dfncheckPath(), {data, "3"}, options),
              succeeded("Checking category: 3\nNo syntax errors detected \n"));
  }
}

}  // namespace
}  // namespace dfn::testing

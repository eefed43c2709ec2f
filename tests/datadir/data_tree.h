// Data directories for end-to-end runs, and what dfncheck says about them.
#ifndef DFN_TESTS_DATADIR_DATA_TREE_H
#define DFN_TESTS_DATADIR_DATA_TREE_H

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace dfn::testing {

// The category subdirectories, by category number.
extern const std::array<std::string_view, 24> kCategoryDirectories;

// A script file whose first line is a fault, and the fault's message.
inline constexpr std::string_view kStartFault = "{\n";
std::string startFaultMessage(std::string_view path);

// Creates `name` below the tree with all 24 category directories, empty but
// for `skip` (a category number whose directory is left out, or -1), and
// returns its full path.
std::string plantDataDirectory(const TempTree& tree, std::string_view name = "data", int skip = -1);

// `text` and the line end of the programs' progress, success and fault lines.
std::string line(std::string_view text);

// `text` as a JSON string's content: paths and messages here hold no quote
// or control character, but on Windows backslashes.
std::string jsonText(std::string_view text);

// The progress lines of categories 0 to `last`, each ended by its line end.
std::string progressThrough(int last);

// The whole result of a run that ends in success after writing `out`.
ProgramResult succeeded(std::string out);
// The whole result of a run that writes `out`, then the one fault line.
ProgramResult failed(std::string out, std::string_view fault);

ProgramResult runDfncheck(const std::vector<std::string>& arguments,
                          const RunOptions& options = {});
ProgramResult runDfndump(const std::vector<std::string>& arguments);

// The regular ".dfn" files below `root` in the order a recursive directory
// iterator meets them (links to directories not entered).
std::vector<std::string> scriptFilesInWalkOrder(const std::string& root);

// Plants priority.nfo (empty for now) and two script files named `names` in
// `directory` (relative to the tree), each starting with kStartFault, and
// returns the files' full paths in the order the directory lists them.
// priority.nfo comes first so that rewriting it later cannot change that order.
std::array<std::string, 2> plantTwoFaultyFiles(const TempTree& tree, std::string_view directory,
                                               const std::array<std::string_view, 2>& names = {
                                                   "one.dfn", "two.dfn"});

// The filePath of every section of a dfndump output, by section key.
std::map<std::string, std::string> filePathsByKey(std::string_view dump);

// Whether a run as unprivilegedUser() can check a clean data directory
// planted in `tree` (the tree and the program must be reachable for it).
bool unprivilegedRunWorks(const TempTree& tree);

}  // namespace dfn::testing

#endif  // DFN_TESTS_DATADIR_DATA_TREE_H

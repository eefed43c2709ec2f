// The options of the command line, before its paths.
#ifndef DFN_APP_OPTIONS_H
#define DFN_APP_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dfn/check.h"
#include "dfn/error.h"

namespace dfn {

// How fault lines are written.
enum class FaultFormat {
  Text,  // the message alone
  Gnu,   // "PATH:LINE:1: error: MESSAGE", lines from 1
  Json,  // one JSON object per fault
};

// What a front end is, for its options.
struct Program {
  std::string_view name;   // "dfncheck", in --version and in fault texts
  std::string_view usage;  // what --help writes, each line ended by a line feed
  bool gathers = false;    // takes --quiet, and ends with a summary line
};

// The path that stands for standard input among the paths of file mode.
inline constexpr std::string_view kStandardInputPath = "-";

struct Options {
  enum class Action { Check, Help, Version };
  Action action = Action::Check;
  bool quiet = false;
  bool all = false;
  FaultFormat format = FaultFormat::Text;
  // Warnings are reported as well as faults (-W, --warnings, --strict): those
  // of `warningCodes`, every one unless the last --warnings=CODE,... names some.
  bool warnings = false;
  WarningSet warningCodes = WarningSet::all();
  // --strict: a warning makes the exit status 1, as a fault does.
  bool strict = false;
  // --category=N|NAME: the category whose rule decodes the files of file
  // mode; none (the plain rule) when not given.
  std::optional<std::int32_t> category;
  // --stdin-name=PATH: the path messages and records give standard input.
  std::string stdinName{kStandardInputPath};
  // The arguments after the options (and after "--"), in order.
  std::vector<std::string> paths;
  // The first usage fault of the options, if any; it goes before any action.
  std::optional<CheckError> fault;
};

// Reads `argv` (`argc` words, the program's name first). Options come first:
// every word that begins with "-" (but "-" itself) up to the first that does
// not, or up to "--", which ends them. Short options go together in one word
// ("-qW"); a word with a letter that is no short option is unknown whole.
// The first of --help, --version and a usage fault decides the action; the
// format is that of the last valid --format, the warning codes those of the
// last -W or --warnings, the category and the name of standard input the
// last given. An unknown name among the codes of --warnings=CODE,... is a
// usage fault, and so is a --category that names no category (a number 0 to
// 23, a folder name or the word of a progress label). Raises only
// std::bad_alloc.
Options parseOptions(int argc, const char* const* argv, const Program& program);

// The category `argument` names: a signed decimal in 32 bits, read as the
// category argument of the directory modes is (leading white space skipped,
// the rest after the digits ignored, so " 7abc" is 7), or else a category's
// name (dfn/categories.h). Nothing when it is neither; a number is not
// tested against the table.
std::optional<std::int32_t> categoryOfArgument(std::string_view argument);

// "dfncheck 0.2.0": the program's name and the project's version.
std::string versionLine(const Program& program);

}  // namespace dfn

#endif  // DFN_APP_OPTIONS_H

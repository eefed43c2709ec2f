#include "app/programs.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "app/driver.h"
#include "app/json_lines.h"
#include "app/output.h"
#include "concurrency/executor.h"

namespace dfn {
namespace {

// The texts of `Parts` one after the other, joined where the program is
// compiled, so that the two programs' help share the lines they have in
// common.
template <const std::string_view&... Parts>
struct Joined {
  static constexpr auto kChars = [] {
    std::array<char, (Parts.size() + ...)> chars{};
    auto* at = chars.data();
    ((at = std::copy(Parts.begin(), Parts.end(), at)), ...);
    return chars;
  }();
  static constexpr std::string_view kText{kChars.data(), kChars.size()};
};

constexpr std::string_view kDfncheckHead =
    "Usage: dfncheck [OPTION]... FILE...\n"
    "  or:  dfncheck [OPTION]... DIRECTORY [CATEGORY]\n"
    "Checks the section syntax of script definition files: each FILE in turn (-\n"
    "for standard input), or the data directory DIRECTORY (its 24 categories, or\n"
    "only CATEGORY, a number or a folder name such as items). A FILE is read under\n"
    "the plain rule, which leaves values as written, unless --category names the\n"
    "category whose rule applies. Exit status 0: no fault; 1: any fault, and with\n"
    "--strict any warning.\n"
    "\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "  -q, --quiet          no progress, success and summary lines\n"
    "      --all            report every fault, not only the first\n"
    "      --format=FORMAT  fault lines as text (the default), gnu or json\n"
    "                       (json goes to standard output, with nothing else)\n"
    "  -W, --warnings       report warnings too, where the server loads something\n"
    "                       other than what a script says, and end with a summary\n";

constexpr std::string_view kDfndumpHead =
    "Usage: dfndump [OPTION]... FILE...\n"
    "  or:  dfndump [OPTION]... DIRECTORY [CATEGORY]\n"
    "Checks like dfncheck and writes the loaded sections on standard output as\n"
    "JSON Lines: each FILE's after its check (- for standard input), or each\n"
    "category's of the data directory DIRECTORY (or only CATEGORY's, a number or\n"
    "a folder name such as items). A FILE is read under the plain rule, which\n"
    "leaves values as written, unless --category names the category whose rule\n"
    "applies. Exit status 0: no fault; 1: any fault, and with --strict any\n"
    "warning.\n"
    "\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "      --all            report every fault, and write the sections that the\n"
    "                       reading loads, a line that faults counting as empty\n"
    "      --format=FORMAT  fault lines as text (the default), gnu or json\n"
    "                       (all on standard error)\n"
    "  -W, --warnings       report warnings too on standard error, where the server\n"
    "                       loads something other than what a script says\n";

// The options both programs take alike, after those they describe apart.
constexpr std::string_view kSharedOptions =
    "      --warnings=CODE[,CODE]...\n"
    "                       report only the warnings of these codes\n"
    "      --strict         as --warnings, and a warning makes the exit status 1\n"
    "      --category=CATEGORY\n"
    "                       read each FILE under the rule of CATEGORY (a number\n"
    "                       or a folder name), as in that folder of a data directory\n"
    "      --stdin-name=PATH\n"
    "                       the path standard input (-) has in messages and records\n"
    "      --               end of the options (for a path that begins with -;\n"
    "                       a file named - is ./-)\n";

constexpr std::string_view kDfncheckShortOptions =
    "Short options go together: -qW is -q -W.\n"
    "\n";

constexpr std::string_view kDfndumpShortOptions =
    "Short options go together: -hV is -h -V.\n"
    "\n";

constexpr std::string_view kWarningCodes =
    "Warning codes: section-dropped, header-not-opened, line-outside-section,\n"
    "  text-after-brace, text-after-header, empty-header, entry-dropped, no-equals,\n"
    "  blank-key, comment-in-value, unknown-key, nul-byte, end-of-file-byte,\n"
    "  byte-order-mark, utf-16, section-replaced, extension-not-read,\n"
    "  priority-name-unmatched, outside-categories.\n";

constexpr std::string_view kDfncheckUsage =
    Joined<kDfncheckHead, kSharedOptions, kDfncheckShortOptions, kWarningCodes>::kText;
constexpr std::string_view kDfndumpUsage =
    Joined<kDfndumpHead, kSharedOptions, kDfndumpShortOptions, kWarningCodes>::kText;

// Progress and success lines, each flushed as soon as it is written; with
// --format=json, the fault lines alone.
class VerdictReporter final : public Reporter {
 public:
  void progress(std::string_view line) override { out_.line(line); }
  void checked(const CheckContext& /*context*/) override {}
  void success(std::string_view line) override { out_.line(line); }
  // Each line() has flushed already, so the buffer is empty here and no write call is made.
  void finish() override { out_.flush(); }
  void jsonFault(std::string_view line) override { out_.line(line); }

 private:
  Output out_{STDOUT_FILENO};
};

// Only the records reach standard output: one line per section after each
// check, through one buffer. Fault lines go to standard error in every format.
class DumpReporter final : public Reporter {
 public:
  void useThreads(Executor& executor) override { executor_ = &executor; }
  void progress(std::string_view /*line*/) override {}
  void checked(const CheckContext& context) override {
    if (!writer_) {
      writer_.emplace(*executor_);  // handed before any check
    }
    writer_->write(out_, context.categoryNumber, context.sectionStore);
  }
  void success(std::string_view /*line*/) override {}
  void finish() override { out_.flush(); }
  void jsonFault(std::string_view line) override { writeErrorLine(line); }

 private:
  Output out_{STDOUT_FILENO};
  Executor* executor_ = nullptr;
  std::optional<SectionLineWriter> writer_;
};

}  // namespace

// The true sets gathers, so the option reader accepts --all, -q and --quiet.
int runDfncheck(int argc, const char* const* argv, OutputAtEnd atEnd) noexcept {
  VerdictReporter reporter;
  return runCommandLine(argc, argv, {"dfncheck", kDfncheckUsage, true}, reporter, atEnd);
}

// With gathers false, --all, -q and --quiet are usage faults, in step with the usage text, which
// does not list them.
int runDfndump(int argc, const char* const* argv, OutputAtEnd atEnd) noexcept {
  DumpReporter reporter;
  return runCommandLine(argc, argv, {"dfndump", kDfndumpUsage, false}, reporter, atEnd);
}

}  // namespace dfn

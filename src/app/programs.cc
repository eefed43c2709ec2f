#include "app/programs.h"

#include <unistd.h>

#include "app/driver.h"
#include "app/json_lines.h"
#include "app/output.h"

namespace dfn {
namespace {

// Progress and success lines, each flushed as soon as it is written.
class VerdictReporter final : public Reporter {
 public:
  void progress(std::string_view line) override { out_.line(line); }
  void checked(const CheckContext& /*context*/) override {}
  void success(std::string_view line) override { out_.line(line); }
  void finish() override { out_.flush(); }

 private:
  Output out_{STDOUT_FILENO};
};

// Only the records reach standard output: one line per section after each
// check, through one buffer.
class DumpReporter final : public Reporter {
 public:
  void progress(std::string_view /*line*/) override {}
  void checked(const CheckContext& context) override { writeSectionLines(out_, context); }
  void success(std::string_view /*line*/) override {}
  void finish() override { out_.flush(); }

 private:
  Output out_{STDOUT_FILENO};
};

}  // namespace

int runDfncheck(int argc, const char* const* argv) noexcept {
  VerdictReporter reporter;
  return runCommandLine(argc, argv, reporter);
}

int runDfndump(int argc, const char* const* argv) noexcept {
  DumpReporter reporter;
  return runCommandLine(argc, argv, reporter);
}

}  // namespace dfn

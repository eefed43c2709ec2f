// dfncheck: checks a script file or a data directory and prints the verdict.
#include <unistd.h>

#include "app/driver.h"
#include "app/output.h"

namespace {

// Progress and success lines, each flushed as soon as it is written.
class VerdictReporter final : public dfn::Reporter {
 public:
  void progress(std::string_view line) override { out_.line(line); }
  void checked(const dfn::CheckContext& /*context*/) override {}
  void success(std::string_view line) override { out_.line(line); }
  void finish() override { out_.flush(); }

 private:
  dfn::Output out_{STDOUT_FILENO};
};

}  // namespace

int main(int argc, char** argv) {
  VerdictReporter reporter;
  return dfn::runCommandLine(argc, argv, reporter);
}

// dfndump: checks like dfncheck and writes the loaded sections as JSON Lines.
#include <unistd.h>

#include "app/driver.h"
#include "app/json_lines.h"
#include "app/output.h"

namespace {

// Only the records reach standard output: one line per section after each
// check, through one buffer.
class DumpReporter final : public dfn::Reporter {
 public:
  void progress(std::string_view /*line*/) override {}
  void checked(const dfn::CheckContext& context) override { dfn::writeSectionLines(out_, context); }
  void success(std::string_view /*line*/) override {}
  void finish() override { out_.flush(); }

 private:
  dfn::Output out_{STDOUT_FILENO};
};

}  // namespace

int main(int argc, char** argv) {
  DumpReporter reporter;
  return dfn::runCommandLine(argc, argv, reporter);
}

// dfndump: checks like dfncheck and writes the loaded sections as JSON Lines.
#include "app/program_start.h"
#include "app/programs.h"

int main(int argc, char** argv) {
  return dfn::ProgramStart(argc, argv).run([](int count, const char* const* words) noexcept {
    return dfn::runDfndump(count, words, dfn::OutputAtEnd::Closed);
  });
}

#include "app/program_start.h"

namespace dfn {

ProgramStart::ProgramStart(int argc, char** argv) : argc_(argc), argv_(argv) {}

}  // namespace dfn

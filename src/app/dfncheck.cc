// dfncheck: checks a script file or a data directory and prints the verdict.
#include "app/programs.h"

int main(int argc, char** argv) { return dfn::runDfncheck(argc, argv); }

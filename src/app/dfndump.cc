// dfndump: checks like dfncheck and writes the loaded sections as JSON Lines.
#include "app/programs.h"

int main(int argc, char** argv) { return dfn::runDfndump(argc, argv); }

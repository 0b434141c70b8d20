// tobrix: the headless service and its subcommands (see src/app/CommandLine.h).
#include <iostream>

#include "app/CommandLine.h"

int main(int argc, char** argv) { return tobrix::cli_Main(argc, argv, std::cout, std::cerr); }

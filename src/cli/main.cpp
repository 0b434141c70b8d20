// tobrix: the headless service and its subcommands (see src/app/CommandLine.h).
#include <iostream>

#include "app/CommandLine.h"
#include "app/ServiceUnits.h"

int main(int argc, char** argv) {
    tobrix::app_InstallServiceUnits();
    return tobrix::cli_Main(argc, argv, std::cout, std::cerr);
}

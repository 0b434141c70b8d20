#include <iostream>

#include "db/SysFuncGlobal.h"

int main() {
    std::cout << "tobrix " << tobrix::sm_Version() << "\n";
    return 0;
}

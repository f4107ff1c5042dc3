// zuvo-preview: zuvo on a simulated desktop in virtual time (see cli.h).
#include <iostream>

#include "cli.h"

int main(int argc, char** argv)
{
    return preview::Main({argv + 1, argv + argc}, std::cout, std::cerr);
}

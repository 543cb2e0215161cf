// quorvex-floor-line: what any C++ program pays to start, print one line and
// end, the floor of quorvex-cli's start-up and memory (bench item 5). Built
// with the project's flags and linked the usual way (libstdc++ shared).
#include <iostream>

int main()
{
    std::cout << "quorvex-cli 1.0.0" << std::endl;
    return 0;
}

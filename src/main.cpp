#include <cstdlib>

#include "options.hpp"

int main(int argc, char** argv) {
    const auto args = tarvo::collect_arguments(argc, argv);
    const auto startup =
        tarvo::parse_startup(args, tarvo::current_executable_stem(), std::getenv("TARVO_SERVIDOR"));
    static_cast<void>(startup);
    return 0;
}

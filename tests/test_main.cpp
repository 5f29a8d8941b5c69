#include <gtest/gtest.h>

#include "platform/process_setup.hpp"

// Every test program starts as the real one does: some tests mix toolkits with threads.
int main(int argc, char** argv) {
    tarvo::platform::prepare_process();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

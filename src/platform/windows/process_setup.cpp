#include "platform/process_setup.hpp"

#include <windows.h>

namespace tarvo::platform {

// Console output is UTF-8, as every text of the program is.
void prepare_process() {
    ::SetConsoleOutputCP(CP_UTF8);
}

// The Windows heap gives large blocks back to the system by itself.
void return_large_blocks_when_freed() {}

}  // namespace tarvo::platform

#include "platform/process_setup.hpp"

#include <windows.h>

namespace tarvo::platform {

// Console output is UTF-8, as every text of the program is.
void prepare_process() {
    ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace tarvo::platform

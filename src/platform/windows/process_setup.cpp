#include "platform/process_setup.hpp"

#include <windows.h>

#include <cstdio>

#include "platform/windows/wide_text.hpp"

namespace tarvo::platform {
namespace {

// A handle the starter gave the process: a console, a pipe or a file.
bool has_standard_handle(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

// A GUI-subsystem program gets no console of its own. Output goes where the starter pointed it (a
// pipe, a file); a stream it did not point anywhere goes to the console of the program that started
// this one, when there is one (a command prompt), and is dropped otherwise.
void prepare_process() {
    const bool has_out = has_standard_handle(STD_OUTPUT_HANDLE);
    const bool has_err = has_standard_handle(STD_ERROR_HANDLE);
    if ((!has_out || !has_err) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!has_out) std::freopen("CONOUT$", "w", stdout);
        if (!has_err) std::freopen("CONOUT$", "w", stderr);
    }
    // Console output is UTF-8, as every text of the program is.
    ::SetConsoleOutputCP(CP_UTF8);
}

void report_startup_failure(const char* message) {
    if (has_standard_handle(STD_ERROR_HANDLE)) {
        std::fprintf(stderr, "%s\n", message);
        std::fflush(stderr);
        return;
    }
    // Started from Explorer: nobody reads an error stream.
    ::MessageBoxW(nullptr, windows::to_wide(message).c_str(), L"Tarvo",
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
// The Windows heap gives large blocks back to the system by itself.
void return_large_blocks_when_freed() {}

}  // namespace tarvo::platform

#include "platform/process.hpp"

#include <windows.h>
// windows.h first: shellapi.h and lmcons.h need its types.
#include <lmcons.h>
#include <shellapi.h>

#include <memory>

#include "platform/windows/wide_text.hpp"

namespace tarvo::platform {
namespace {

// Environment values and module paths are at most 32,767 units long on Windows.
constexpr DWORD kMaxWideText = 32'768;

struct LocalFreeDeleter {
    void operator()(LPWSTR* block) const { ::LocalFree(block); }
};

}  // namespace

// The wide command line, not main's argv: msvcrt's narrow arguments are in the ANSI code page.
std::vector<std::string> process_arguments(int, const char* const*) {
    int count = 0;
    std::unique_ptr<LPWSTR, LocalFreeDeleter> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::string> args;
    if (!wide) return args;
    args.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) args.push_back(windows::to_utf8(wide.get()[i]));
    return args;
}

std::string program_path(const std::vector<std::string>&) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return windows::to_utf8(path);
        }
        // Cut short: try again with more room, up to the longest path Windows has.
        if (path.size() >= kMaxWideText) return {};
        path.resize(path.size() * 2);
    }
}

std::optional<std::string> environment_text(const char* name) {
    const std::wstring wide_name = windows::to_wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length =
            ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        // 0 is both "unset" and "set but empty"; only the error tells them apart.
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        if (length > kMaxWideText) return std::nullopt;
        value.resize(length);  // the size needed, terminator included
    }
    if (!windows::is_valid_wide(value)) return std::nullopt;
    return windows::to_utf8(value);
}

std::string system_host_name() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size)) return {};
    return windows::to_utf8(std::wstring_view(name, size));
}

std::string system_user_name() {
    wchar_t name[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    if (!::GetUserNameW(name, &size) || size == 0) return {};
    return windows::to_utf8(std::wstring_view(name, size - 1));  // size counts the terminator
}

}  // namespace tarvo::platform

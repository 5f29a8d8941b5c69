#include "platform/process.hpp"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "utf8.hpp"

namespace tarvo::platform {
namespace {

// A host or user name is short; anything longer than this is cut before it goes anywhere.
constexpr std::size_t kMaxSystemNameBytes = 256;

std::string system_name_text(std::string_view bytes) {
    return to_utf8_lossy(bytes.substr(0, std::min(bytes.size(), kMaxSystemNameBytes)));
}

}  // namespace

std::vector<std::string> process_arguments(int argc, const char* const* argv) {
    return collect_arguments(argc, argv);
}

// argv[0] rather than /proc/self/exe: the kernel resolves links there, and a link named like the
// technician must start the technician.
std::string program_path(const std::vector<std::string>& arguments) {
    return arguments.empty() ? std::string() : arguments.front();
}

std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::string system_host_name() {
    utsname names{};
    if (::uname(&names) != 0) return {};
    return system_name_text(names.nodename);
}

std::string system_user_name() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name) {
        return {};
    }
    return system_name_text(found->pw_name);
}

}  // namespace tarvo::platform

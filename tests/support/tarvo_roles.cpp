#include "support/tarvo_roles.hpp"

#include <cstdlib>
#include <fstream>

namespace tarvo::test {
namespace {

ProcessSpec role_spec(std::vector<std::string> argv, const std::string& display, const TestHome* home,
                      const std::filesystem::path& log) {
    ProcessSpec spec{.argv = std::move(argv), .log = log};
    if (home) {
        spec.env = home->environment();
        spec.working_dir = home->root();
    }
    spec.env["DISPLAY"] = display;
    // GTK would otherwise look for an accessibility bus that a test machine does not have.
    spec.env["NO_AT_BRIDGE"] = "1";
    spec.env["GDK_BACKEND"] = "x11";
    // No session bus here: GLib's file and settings services stay local and in memory.
    spec.env["GIO_USE_VFS"] = "local";
    spec.env["GSETTINGS_BACKEND"] = "memory";
    spec.env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    // The toolkits keep caches for the life of the process; leak reports of those say nothing
    // about our code, whose leaks the unit tests catch.
    spec.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0";
    spec.env["UBSAN_OPTIONS"] = "print_stacktrace=1";
    spec.unset_env = {"TARVO_SERVIDOR", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
    return spec;
}

}  // namespace

std::filesystem::path tarvo_binary() {
    const char* binary = std::getenv("TARVO_BINARY");
    return binary ? binary : "tarvo";
}

std::string local_server_url(std::uint16_t port) {
    return "ws://127.0.0.1:" + std::to_string(port) + "/ws";
}

RoleProcess start_technician_role(const TechnicianLaunch& launch) {
    auto spec = role_spec(
        {tarvo_binary().string(), "--tecnico", "--porta", std::to_string(launch.port), "--nome", launch.name},
        launch.display, launch.home, launch.log);
    return {ChildProcess(spec), launch.log};
}

RoleProcess start_client_role(const ClientLaunch& launch) {
    auto spec = role_spec({tarvo_binary().string(), "--servidor", launch.server_url}, launch.display,
                          launch.home, launch.log);
    spec.env["COMPUTERNAME"] = launch.computer_name;
    spec.env["USERNAME"] = launch.user_name;
    return {ChildProcess(spec), launch.log};
}

std::vector<std::string> sanitizer_reports(const std::filesystem::path& log) {
    std::vector<std::string> reports;
    std::ifstream file(log);
    std::string line;
    while (std::getline(file, line))
        if (line.find("ERROR: AddressSanitizer") != std::string::npos ||
            line.find("runtime error:") != std::string::npos ||
            line.find("WARNING: ThreadSanitizer") != std::string::npos)
            reports.push_back(line);
    return reports;
}

}  // namespace tarvo::test

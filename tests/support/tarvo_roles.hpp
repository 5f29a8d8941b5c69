#pragma once

// Starting the real tarvo binary in either role on a given display, with its own home folder,
// its output kept in a log file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/test_folders.hpp"

namespace tarvo::test {

std::filesystem::path tarvo_binary();  // $TARVO_BINARY

struct RoleProcess {
    ChildProcess process;
    std::filesystem::path log;
};

struct TechnicianLaunch {
    std::string display;
    std::uint16_t port = 0;
    std::string name = "Ana Suporte";
    const TestHome* home = nullptr;
    std::filesystem::path log;
};
RoleProcess start_technician_role(const TechnicianLaunch& launch);

struct ClientLaunch {
    std::string display;
    std::string server_url;
    std::string computer_name = "PC-TESTE";
    std::string user_name = "maria";
    const TestHome* home = nullptr;
    std::filesystem::path log;
};
RoleProcess start_client_role(const ClientLaunch& launch);

std::string local_server_url(std::uint16_t port);  // ws://127.0.0.1:P/ws

// Lines of a role's log in which a sanitizer reported a fault.
std::vector<std::string> sanitizer_reports(const std::filesystem::path& log);

}  // namespace tarvo::test

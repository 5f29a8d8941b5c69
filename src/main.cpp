#include <cstdlib>
#include <utility>
#include <variant>

#include "client/client_shared.hpp"
#include "options.hpp"
#include "platform/process_setup.hpp"
#include "tech/tech_main.hpp"

int main(int argc, char** argv) {
    tarvo::platform::prepare_process();
    const auto args = tarvo::collect_arguments(argc, argv);
    auto startup =
        tarvo::parse_startup(args, tarvo::current_executable_stem(), std::getenv("TARVO_SERVIDOR"));
    if (auto* client = std::get_if<tarvo::ClientStart>(&startup)) {
        tarvo::client::client_main(std::move(client->server_url));
    }
    auto& technician = std::get<tarvo::TechnicianStart>(startup);
    tarvo::tech::run_technician(technician.port, std::move(technician.display_name));
    return 0;
}

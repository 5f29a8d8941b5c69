#include <utility>
#include <variant>

#include "client/client_main.hpp"
#include "options.hpp"
#include "platform/process.hpp"
#include "platform/process_setup.hpp"
#include "tech/tech_main.hpp"

int main(int argc, char** argv) {
    tarvo::platform::prepare_process();
    const auto args = tarvo::platform::process_arguments(argc, argv);
    const auto servidor = tarvo::platform::environment_text("TARVO_SERVIDOR");
    auto startup = tarvo::parse_startup(args, tarvo::executable_stem(tarvo::platform::program_path(args)),
                                        servidor ? servidor->c_str() : nullptr);
    if (auto* client = std::get_if<tarvo::ClientStart>(&startup)) {
        tarvo::client::client_main(std::move(client->server_url));
    }
    auto& technician = std::get<tarvo::TechnicianStart>(startup);
    return tarvo::tech::run_technician(technician.port, std::move(technician.display_name));
}

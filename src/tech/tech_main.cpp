#include "tech/tech_main.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "detached_thread.hpp"
#include "tech/clipboard_watch.hpp"
#include "tech/server/local_server.hpp"
#include "tech/server/received_files.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {

void run_technician(std::uint16_t port, std::string display_name) {
    auto state = std::make_shared<TechState>();
    spawn_detached([state, port] { server_thread(state, port); });
    spawn_detached([state] { tech_clipboard_thread(state); });
    std::error_code ignored;
    std::filesystem::create_directories(received_files_dir(), ignored);

    static_cast<void>(display_name);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace tarvo::tech

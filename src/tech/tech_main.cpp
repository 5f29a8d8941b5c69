#include "tech/tech_main.hpp"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "detached_thread.hpp"
#include "platform/process_setup.hpp"
#include "received_file.hpp"
#include "tech/app/tech_window.hpp"
#include "tech/clipboard_watch.hpp"
#include "tech/server/local_server.hpp"
#include "tech/server/received_files.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {

int run_technician(std::uint16_t port, std::string display_name) {
    platform::return_large_blocks_when_freed();
    auto state = std::make_shared<TechState>();
    spawn_detached([state, port] { server_thread(state, port); });
    spawn_detached([state] { tech_clipboard_thread(state); });
    std::error_code ignored;
    std::filesystem::create_directories(received_files_dir(), ignored);
    remove_stale_temporary_files(received_files_dir());

    if (run_tech_window(std::move(display_name), std::move(state), port)) return 0;
    platform::report_startup_failure(
        "Tarvo: não foi possível abrir a janela do técnico (não há tela disponível ou o OpenGL 3.0 "
        "não está disponível).");
    return 1;
}

}  // namespace tarvo::tech

#include "tech/app/tech_window.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "platform/gui_host.hpp"
#include "tech/app/tech_app.hpp"
#include "tech/client_queue.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {
namespace {

// Long enough for a client reading at any sane pace; a stalled one does not keep the process.
constexpr auto kEndSessionWriteLimit = std::chrono::seconds(2);

// The window is gone: a session still on is ended as "Encerrar sessão" would, and the process
// waits until the client's connection has carried the end.
void end_session_at_close(TechState& state) {
    std::shared_ptr<ClientQueueSender> queue;
    {
        std::scoped_lock lock(state.mutex);
        const std::optional<std::uint64_t> active = std::exchange(state.active_client, std::nullopt);
        auto entry = active ? state.clients.find(*active) : state.clients.end();
        if (entry == state.clients.end()) return;
        entry->second.session_status = SessionStatus::Idle;
        queue = entry->second.queue_tx;
    }
    send_end_session(*queue);
    queue->wait_written(kEndSessionWriteLimit);
}

}  // namespace

bool run_tech_window(std::string display_name, TechStatePtr state, std::uint16_t port) {
    platform::GuiWindowOptions options;
    options.app_name = "Tarvo - Técnico";
    options.title = "Tarvo - Técnico";
    options.width = 1360;
    options.height = 860;
    options.min_width = 900;
    options.min_height = 600;
    options.accept_dropped_files = true;
    const bool opened = platform::run_gui_window(
        options, [&](platform::GuiContext& context) -> std::unique_ptr<platform::GuiApp> {
            return create_tech_app(context, std::move(display_name), state, port);
        });
    if (opened) end_session_at_close(*state);
    return opened;
}

}  // namespace tarvo::tech

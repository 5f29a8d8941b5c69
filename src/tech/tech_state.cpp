#include "tech/tech_state.hpp"

#include "codec.hpp"
#include "tech/client_queue.hpp"

namespace tarvo::tech {

void push_log(TechState& state, std::string line) {
    std::lock_guard lock(state.mutex);
    state.log_lines.push_back(std::move(line));
    while (state.log_lines.size() > kMaxLogLines) state.log_lines.pop_front();
    if (state.ui_context) state.ui_context->request_repaint();
}

void wake_ui(TechState& state) {
    std::lock_guard lock(state.mutex);
    if (state.ui_context) state.ui_context->request_repaint();
}

std::optional<std::pair<std::uint64_t, std::shared_ptr<ClientQueueSender>>> active_session(TechState& state) {
    std::lock_guard lock(state.mutex);
    if (!state.active_client) return std::nullopt;
    auto entry = state.clients.find(*state.active_client);
    if (entry == state.clients.end()) return std::nullopt;
    return std::pair{*state.active_client, entry->second.queue_tx};
}

void send_tech_msg(ClientQueueSender& queue, const TechMsg& message) {
    queue.try_send(encode_tech_msg_or_empty(message));
}

void send_end_session(ClientQueueSender& queue) {
    queue.send_ahead(encode_tech_msg_or_empty(TechMsg{TechMsg::EndSession{}}));
}

}  // namespace tarvo::tech

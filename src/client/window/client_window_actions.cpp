// The client window with what its buttons really do: end the session, choose a file and send it.

#include "client/files/file_send_thread.hpp"
#include "client/session/session.hpp"
#include "client/window/client_window.hpp"
#include "platform/dialogs.hpp"

namespace tarvo::client {

bool run_client_window(ClientSharedPtr shared, std::function<void()> closed) {
    ClientWindowActions actions;
    actions.closed = std::move(closed);
    actions.end_session = [](const ClientSharedPtr& s) { user_end_session(s); };
    actions.choose_file = []() -> std::optional<std::filesystem::path> {
        auto files = platform::choose_files("Escolha o arquivo para enviar ao técnico", false);
        if (files.empty()) return std::nullopt;
        return std::move(files.front());
    };
    actions.send_file = [](const ClientSharedPtr& s, std::filesystem::path file) {
        spawn_send_file_thread(s, std::move(file));
    };
    return run_client_window(std::move(shared), std::move(actions));
}

}  // namespace tarvo::client

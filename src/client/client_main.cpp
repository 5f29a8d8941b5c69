#include "client/client_main.hpp"

#include <cstdio>
#include <cstdlib>

#include "client/client_shared.hpp"
#include "client/clipboard/clipboard_sync.hpp"
#include "client/files/incoming_file.hpp"
#include "client/network/connection.hpp"
#include "client/overlay/overlay_thread.hpp"
#include "client/session/attendance_id.hpp"
#include "client/session/session.hpp"
#include "client/window/client_window.hpp"
#include "detached_thread.hpp"
#include "platform/process_setup.hpp"
#include "received_file.hpp"

namespace tarvo::client {
namespace {

[[noreturn]] void end_after_window_closed(const std::shared_ptr<ClientShared>& shared) {
    end_session_on_window_close(shared);
    std::fflush(nullptr);
    // The other threads are still running: leave without running static destructors under them.
    std::_Exit(0);
}

}  // namespace

void client_main(std::string server_url) {
    auto shared = std::make_shared<ClientShared>();
    // The process leaves through _Exit, so the overlay thread's end is not waited for.
    shared->overlay_tx = spawn_overlay().sender;
    shared->attendance_id = draw_attendance_id();
    shared->server_url = server_url;
    remove_stale_temporary_files(received_files_folder());

    spawn_detached([url = std::move(server_url), shared] { network_thread(url, shared); });
    spawn_detached([shared] { clipboard_thread(shared); });

    // The process ends before the window is torn down: on some systems that takes seconds.
    if (!run_client_window(shared, [shared] { end_after_window_closed(shared); })) {
        platform::report_startup_failure(
            "Tarvo: não foi possível abrir a janela do cliente (não há tela disponível).");
        std::_Exit(1);
    }
    end_after_window_closed(shared);
}

}  // namespace tarvo::client

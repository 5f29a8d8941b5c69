#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "client/client_shared.hpp"

namespace tarvo::client {

// What the window's two buttons set off.
struct ClientWindowActions {
    std::function<void(const ClientSharedPtr&)> end_session;
    std::function<std::optional<std::filesystem::path>()> choose_file;  // blocks until the dialog closes
    std::function<void(const ClientSharedPtr&, std::filesystem::path)> send_file;
    // Once the user has closed the window, before it is torn down (which can take a while).
    std::function<void()> closed;
};

// Runs the client window and its event loop on the calling thread; returns when the user has
// closed it, or at once, false, when it cannot be made. `closed` as in ClientWindowActions.
bool run_client_window(ClientSharedPtr shared, std::function<void()> closed = {});
bool run_client_window(ClientSharedPtr shared, ClientWindowActions actions);

}  // namespace tarvo::client

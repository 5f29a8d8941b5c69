#pragma once

// What the client's session, consent and message handling ask of the rest of the client and of
// the desktop: monitors, input injection, the clipboard, the capture thread and the consent
// question. The program uses real_client_services(); tests hand in a recording fake.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/client_shared.hpp"
#include "messages.hpp"
#include "platform/dialogs.hpp"

namespace tarvo::client {

class ClientServices {
public:
    virtual ~ClientServices() = default;

    // The monitors, primary first, then by x, then by y.
    virtual std::vector<MonitorInfo> list_monitors() = 0;

    // Starts the capture thread of the session that `generation` belongs to (detached).
    virtual void start_capture(ClientSharedPtr shared, std::uint64_t generation) = 0;

    virtual void inject_mouse_move(std::int32_t x, std::int32_t y) = 0;
    virtual void inject_mouse_button(MouseButton button, bool down) = 0;
    virtual void inject_wheel(std::int32_t delta, bool horizontal) = 0;
    virtual void inject_key(std::uint16_t vk, bool down) = 0;
    virtual void inject_text(std::string_view text) = 0;
    virtual void release_all_input() = 0;

    // Empty when the clipboard holds no text or cannot be read.
    virtual std::string read_clipboard_text() = 0;
    virtual void set_clipboard_text(std::string_view text) = 0;

    // Blocks until the user answers or `close` closes the question; false for No, for a closed
    // question or when no question can be shown.
    virtual bool ask_yes_no(const std::string& caption, const std::string& text,
                            platform::QuestionClose& close) = 0;
};

using ClientServicesPtr = std::shared_ptr<ClientServices>;

const ClientServicesPtr& real_client_services();

}  // namespace tarvo::client

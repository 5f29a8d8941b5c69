#include "client/client_services.hpp"

#include "client/capture/capture_loop.hpp"
#include "client/capture/monitors.hpp"
#include "client/clipboard/clipboard_sync.hpp"
#include "client/input/desktop_input.hpp"
#include "detached_thread.hpp"
#include "platform/clipboard.hpp"
#include "platform/dialogs.hpp"

namespace tarvo::client {
namespace {

class RealClientServices final : public ClientServices {
public:
    std::vector<MonitorInfo> list_monitors() override { return client::list_monitors(); }
    void start_capture(ClientSharedPtr shared, std::uint64_t generation) override {
        spawn_detached([shared = std::move(shared), generation] { capture_thread(shared, generation); });
    }
    void inject_mouse_move(std::int32_t x, std::int32_t y) override { client::inject_mouse_move(x, y); }
    void inject_mouse_button(MouseButton button, bool down) override {
        client::inject_mouse_button(button, down);
    }
    void inject_wheel(std::int32_t delta, bool horizontal) override {
        client::inject_wheel(delta, horizontal);
    }
    void inject_key(std::uint16_t vk, bool down) override { client::inject_key(vk, down); }
    void inject_text(std::string_view text) override { client::inject_text(text); }
    void release_all_input() override { client::release_all_input(); }
    std::string read_clipboard_text() override {
        return platform::read_clipboard_text().value_or(std::string());
    }
    void set_clipboard_text(std::string_view text) override { client::set_clipboard_text(text); }
    bool ask_yes_no(const std::string& caption, const std::string& text,
                    platform::QuestionClose& close) override {
        return platform::ask_yes_no(caption, text, &close);
    }
};

}  // namespace

const ClientServicesPtr& real_client_services() {
    static const ClientServicesPtr services = std::make_shared<RealClientServices>();
    return services;
}

}  // namespace tarvo::client

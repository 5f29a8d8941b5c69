#include "client/client_services.hpp"

#include "client/capture/monitors.hpp"

namespace tarvo::client {
namespace {

class RealClientServices final : public ClientServices {
public:
    std::vector<MonitorInfo> list_monitors() override { return client::list_monitors(); }
    void start_capture(ClientSharedPtr, std::uint64_t) override {}
    void inject_mouse_move(std::int32_t, std::int32_t) override {}
    void inject_mouse_button(MouseButton, bool) override {}
    void inject_wheel(std::int32_t, bool) override {}
    void inject_key(std::uint16_t, bool) override {}
    void inject_text(std::string_view) override {}
    void release_all_input() override {}
    std::string read_clipboard_text() override { return {}; }
    void set_clipboard_text(std::string_view) override {}
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
};

}  // namespace

const ClientServicesPtr& real_client_services() {
    static const ClientServicesPtr services = std::make_shared<RealClientServices>();
    return services;
}

}  // namespace tarvo::client

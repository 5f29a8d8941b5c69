#include "support/live_session.hpp"

#include <cstdlib>

#include "support/free_tcp_port.hpp"

namespace tarvo::test {
namespace {

// The demo plays this same session on the well-known port; tests always take a free one.
std::uint16_t session_port() {
    if (const char* fixed = std::getenv("TARVO_DEMO_PORT"); fixed && *fixed)
        return static_cast<std::uint16_t>(std::atoi(fixed));
    return free_tcp_port();
}

XvfbOptions screen(int width, int height) {
    return {.width = width, .height = height, .depth = 24, .fbdir = {}};
}

}  // namespace

LiveSession::LiveSession(const LiveSessionOptions& options)
    : options_(options),
      artifacts_(artifacts_dir(current_test_name())),
      tech_xvfb_(std::make_unique<Xvfb>(screen(options.tech_width, options.tech_height))),
      client_xvfb_(std::make_unique<Xvfb>(screen(options.client_width, options.client_height))),
      tech_home_("technician"),
      port_(session_port()) {
    // A plain grey desktop, so that the client's own windows stand out in pictures.
    set_desktop_background(client_xvfb_->display(), kClientDesktop);
    set_desktop_background(tech_xvfb_->display(), {0x20, 0x20, 0x20});
}

LiveSession::~LiveSession() {
    for (auto& c : clients_) c.role.process.stop();
    if (technician_) technician_->process.stop();
}

void LiveSession::start_technician() {
    auto log = artifacts_ / (technician_starts_++ == 0
                                 ? "technician.log"
                                 : "technician-" + std::to_string(technician_starts_) + ".log");
    logs_.push_back(log);
    technician_ = start_technician_role({.display = tech_display(),
                                         .port = port_,
                                         .name = options_.tech_name,
                                         .home = &tech_home_,
                                         .log = log});
}

void LiveSession::stop_technician() {
    if (technician_) technician_->process.stop();
}

bool LiveSession::technician_running() {
    return technician_ && technician_->process.running();
}

std::size_t LiveSession::start_client(const std::string& computer_name, const std::string& user_name) {
    std::size_t index = clients_.size();
    auto log = artifacts_ / (index == 0 ? "client.log" : "client-" + std::to_string(index + 1) + ".log");
    logs_.push_back(log);
    auto home = std::make_unique<TestHome>("client");
    auto role = start_client_role({.display = client_display(),
                                   .server_url = server_url(),
                                   .computer_name = computer_name,
                                   .user_name = user_name,
                                   .home = home.get(),
                                   .log = log});
    clients_.push_back({std::move(home), std::move(role)});
    return index;
}

std::optional<XWindowInfo> LiveSession::technician_window(std::chrono::milliseconds timeout) {
    return wait_for_window(tech_display(), viewable(with_name("Tarvo - Técnico")), timeout);
}

std::optional<XWindowInfo> LiveSession::client_window(std::chrono::milliseconds timeout) {
    // The process's dialogs carry the same class; the window itself is the one that is no dialog.
    auto main_window = [](const XWindowInfo& w) {
        return w.viewable && (w.res_class == "TarvoCliente" || w.res_name == "TarvoCliente") &&
               w.name == "Tarvo" && w.window_type != "_NET_WM_WINDOW_TYPE_DIALOG";
    };
    return wait_for_window(client_display(), main_window, timeout);
}

std::optional<XWindowInfo> LiveSession::consent_dialog(std::chrono::milliseconds timeout) {
    auto question = [](const XWindowInfo& w) {
        return w.viewable && w.name == "Tarvo" && w.window_type == "_NET_WM_WINDOW_TYPE_DIALOG";
    };
    return wait_for_window(client_display(), question, timeout);
}

std::optional<XWindowInfo> LiveSession::overlay_window(std::chrono::milliseconds timeout) {
    return wait_for_window(client_display(), viewable(with_class("TarvoOverlay")), timeout);
}

RgbImage LiveSession::screenshot(const std::string& display, const std::string& name,
                                 std::optional<PixelRect> rect) {
    auto image = grab_screen(display, rect);
    image.save_png(artifacts_ / (name + ".png"));
    return image;
}

std::vector<std::string> LiveSession::sanitizer_reports() const {
    std::vector<std::string> all;
    for (const auto& log : logs_)
        for (auto& line : test::sanitizer_reports(log)) all.push_back(log.filename().string() + ": " + line);
    return all;
}

}  // namespace tarvo::test

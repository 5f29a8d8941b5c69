#pragma once

// Both real roles on two private virtual displays: the technician on one, the client and its
// desktop on the other, each with its own home folder. Everything it starts ends with it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/tarvo_roles.hpp"
#include "support/test_folders.hpp"
#include "support/x_probe.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {

// The client desktop's plain background.
inline constexpr Rgb kClientDesktop{0x5a, 0x6e, 0x82};

struct LiveSessionOptions {
    int tech_width = 1440;
    int tech_height = 900;
    int client_width = 1024;
    int client_height = 768;
    std::string tech_name = "Ana Suporte";
};

class LiveSession {
public:
    explicit LiveSession(const LiveSessionOptions& options = {});
    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    bool displays_ok() const { return tech_xvfb_->ok() && client_xvfb_->ok(); }
    const std::string& tech_display() const { return tech_xvfb_->display(); }
    const std::string& client_display() const { return client_xvfb_->display(); }
    std::uint16_t port() const { return port_; }
    std::string server_url() const { return local_server_url(port_); }
    const LiveSessionOptions& options() const { return options_; }
    const std::filesystem::path& artifacts() const { return artifacts_; }

    const TestHome& tech_home() const { return tech_home_; }
    const TestHome& client_home(std::size_t index = 0) const { return *clients_.at(index).home; }

    void start_technician();
    void stop_technician();
    bool technician_running();
    RoleProcess& technician() { return *technician_; }  // after start_technician()

    // Starts one more client on the client display, with its own home; returns its index.
    std::size_t start_client(const std::string& computer_name = "PC-TESTE",
                             const std::string& user_name = "maria");
    RoleProcess& client(std::size_t index = 0) { return clients_.at(index).role; }

    // The role windows, waited for up to `timeout`.
    std::optional<XWindowInfo> technician_window(
        std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::optional<XWindowInfo> client_window(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The consent question: a window titled "Tarvo" that is not the client window.
    std::optional<XWindowInfo> consent_dialog(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::optional<XWindowInfo> overlay_window(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Saves a screenshot of a whole display (or a part of it) under artifacts(); returns it.
    RgbImage screenshot(const std::string& display, const std::string& name,
                        std::optional<PixelRect> rect = std::nullopt);

    // Sanitizer reports in the logs of every role started so far.
    std::vector<std::string> sanitizer_reports() const;

private:
    struct Client {
        std::unique_ptr<TestHome> home;
        RoleProcess role;
    };
    LiveSessionOptions options_;
    std::filesystem::path artifacts_;
    std::unique_ptr<Xvfb> tech_xvfb_;
    std::unique_ptr<Xvfb> client_xvfb_;
    TestHome tech_home_;
    std::uint16_t port_ = 0;
    int technician_starts_ = 0;
    std::optional<RoleProcess> technician_;
    std::vector<std::filesystem::path> logs_;
    std::vector<Client> clients_;
};

}  // namespace tarvo::test

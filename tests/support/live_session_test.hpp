#pragma once

// The fixture of the end-to-end tests: a technician and a client on their own displays, a
// recognisable window on the client's desktop, and the steps a person takes to start a session.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include "support/live_session.hpp"
#include "support/tech_window_driver.hpp"
#include "support/x_test_window.hpp"

namespace tarvo::test {

class LiveSessionTest : public ::testing::Test {
protected:
    explicit LiveSessionTest(const LiveSessionOptions& options = {}) : live_(options) {}
    void SetUp() override;
    void TearDown() override;

    // "Conectar" on the first card, then the question answered (when one comes).
    void request_session(std::size_t card = 0);
    void answer_consent(bool yes);
    // Waits until the client's desktop window shows in the technician's view; records where.
    bool wait_for_remote_image(std::chrono::milliseconds timeout = std::chrono::seconds(40));
    bool wait_for_overlay(bool shown, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool wait_for_toolbar(bool shown, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Request, consent Yes, image.
    void start_session();

    // A file sent through each side's own dialog.
    void send_file_from_client(const std::filesystem::path& file);
    void send_file_from_technician(const std::filesystem::path& file);
    // A pen stroke dragged in the technician's view between two pixels of the client's screen.
    void draw_stroke(std::array<int, 2> from, std::array<int, 2> to);
    // Folders where each side puts what it receives.
    std::filesystem::path technician_received() const { return live_.tech_home().downloads() / "Tarvo"; }
    std::filesystem::path client_received(std::size_t client = 0) const {
        return live_.client_home(client).desktop() / "Tarvo Recebidos";
    }

    // Technician window position of a pixel of the client's screen (scale 1).
    std::array<int, 2> tech_position_of(int client_x, int client_y) const {
        return {image_origin_[0] + client_x, image_origin_[1] + client_y};
    }
    std::filesystem::path consent_file(std::size_t client = 0) const {
        return live_.client_home(client).local_app_data() / "Tarvo" / "consentimento.txt";
    }

    LiveSession live_;
    std::optional<TechWindowDriver> tech_;
    std::optional<XWindowInfo> client_window_;
    std::unique_ptr<XTestWindow> desktop_;
    std::array<int, 2> image_origin_{0, 0};
    static constexpr PixelRect kDesktopWindow{420, 40, 560, 440};
};

}  // namespace tarvo::test

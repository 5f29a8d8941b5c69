#include "support/client_fixture.hpp"

#include <cstdlib>
#include <filesystem>

#include "client/files/incoming_file.hpp"
#include "client/session/consent.hpp"

namespace tarvo::test {

const TestHome& process_home() {
    static const TestHome home("client");
    return home;
}

ClientFixture::ClientFixture() {
    static const bool environment_set = [] {
        for (const auto& [name, value] : process_home().environment()) setenv(name.c_str(), value.c_str(), 1);
        return true;
    }();
    static_cast<void>(environment_set);
    shared_->attendance_id = "123 456 789";
    shared_->server_url = "ws://127.0.0.1:1/ws";
    shared_->overlay_tx = overlay_.sender;
    clear_persisted_state();
}

ClientFixture::~ClientFixture() = default;

std::vector<client::OverlayCmd> ClientFixture::overlay_commands() {
    auto batch = overlay_.receiver.receive_batch(std::chrono::milliseconds(0));
    return batch ? *batch : std::vector<client::OverlayCmd>{};
}

void ClientFixture::clear_persisted_state() {
    std::error_code ignored;
    if (auto path = client::consent_file_path()) std::filesystem::remove(*path, ignored);
    std::filesystem::remove_all(client::received_files_folder(), ignored);
}

}  // namespace tarvo::test

#pragma once

// A client role for tests without a desktop: ClientShared with a real overlay queue whose
// commands the test reads, a FakeClientServices, and one home folder for the whole test
// process (GLib keeps the user's folders from its first look, so they cannot change per test).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/client_shared.hpp"
#include "client/overlay/overlay_queue.hpp"
#include "support/fake_client_services.hpp"
#include "support/test_folders.hpp"

namespace tarvo::test {

// HOME and the XDG folders of this process, pointing into one TestHome made on first use.
const TestHome& process_home();

class ClientFixture : public ::testing::Test {
protected:
    ClientFixture();
    ~ClientFixture() override;

    // The overlay commands sent so far, in order.
    std::vector<client::OverlayCmd> overlay_commands();
    // Removes the consent file and every received file.
    void clear_persisted_state();

    std::shared_ptr<FakeClientServices> services_ = std::make_shared<FakeClientServices>();
    client::ClientServicesPtr services_ptr_ = services_;
    client::ClientSharedPtr shared_ = std::make_shared<client::ClientShared>();
    client::OverlayQueue overlay_ = client::make_overlay_queue();
};

}  // namespace tarvo::test

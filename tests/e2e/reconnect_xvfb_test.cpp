// Connections that come and go: the client redials a restarted technician, and a second client
// has its own card while the first one is in session.

#include "support/live_session_test.hpp"
#include "support/wait.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

class ReconnectTest : public LiveSessionTest {};

TEST_F(ReconnectTest, ClientRedialsAfterTheTechnicianRestarts) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    live_.stop_technician();
    EXPECT_TRUE(wait_for_overlay(false)) << "the client kept its session after losing the technician";
    live_.start_technician();
    auto window = live_.technician_window();
    ASSERT_TRUE(window);
    tech_.emplace(live_.tech_display(), *window);
    EXPECT_TRUE(wait_until([&] { return tech_->card_buttons().size() == 1; }, 30s))
        << "the client did not come back to the restarted technician";
    // Its consent still holds: the new technician's request is accepted at once.
    ASSERT_TRUE(tech_->click_card_button(0));
    EXPECT_TRUE(wait_for_toolbar(true));
    EXPECT_FALSE(live_.consent_dialog(0ms));
}

TEST_F(ReconnectTest, SecondClientHasItsOwnCardAndWaitsForTheSessionToEnd) {
    live_.start_client("PC-DOIS", "joao");
    ASSERT_TRUE(wait_until([&] { return tech_->card_buttons().size() == 2; }, 30s));
    ASSERT_NO_FATAL_FAILURE(start_session());
    tech_->save(live_.artifacts() / "two-clients.png");

    // "Conectar" on the other card during the session asks nobody.
    ASSERT_TRUE(tech_->click_card_button(1));
    EXPECT_FALSE(wait_until([&] { return live_.consent_dialog(0ms).has_value(); }, 3s));

    // The first client leaves: its card and the session go, the second card stays.
    live_.client(0).process.stop();
    EXPECT_TRUE(wait_for_toolbar(false));
    ASSERT_TRUE(wait_until([&] { return tech_->card_buttons().size() == 1; }, 20s));
    // Now a request to the second client goes through: its user is asked.
    ASSERT_TRUE(tech_->click_card_button(0));
    EXPECT_TRUE(live_.consent_dialog().has_value()) << "the second client was never asked";
}

}  // namespace
}  // namespace tarvo::test

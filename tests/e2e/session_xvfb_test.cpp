// A session's life between the two real roles: the card, the consent question, the automatic
// acceptance within a day, and the end from either side.

#include <fstream>

#include "support/client_window_driver.hpp"
#include "support/live_session_test.hpp"
#include "support/wait.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

class SessionTest : public LiveSessionTest {};

std::string first_line(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST_F(SessionTest, CardShowsWhileTheClientIsConnected) {
    tech_->save(live_.artifacts() / "card.png");
    live_.client().process.stop();
    EXPECT_TRUE(wait_until([&] { return tech_->card_buttons().empty(); }, 20s))
        << "the card stayed after the client left";
}

TEST_F(SessionTest, ConsentIsAskedOnceThenGivenAutomaticallyUntilTheClientEndsASession) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    EXPECT_TRUE(wait_for_overlay(true)) << "no overlay during the session";
    ASSERT_TRUE(std::filesystem::exists(consent_file()));
    EXPECT_EQ(first_line(consent_file()), live_.server_url());

    // The technician ends it: the consent stays.
    ASSERT_TRUE(tech_->click_card_button(0));
    ASSERT_TRUE(wait_for_toolbar(false)) << "the technician still shows a session";
    EXPECT_TRUE(wait_for_overlay(false)) << "the overlay stayed after the session";
    EXPECT_TRUE(std::filesystem::exists(consent_file()));

    // A second request is accepted without a question.
    bool asked = false;
    ASSERT_TRUE(tech_->click_card_button(0));
    EXPECT_TRUE(wait_until(
        [&] {
            asked = asked || live_.consent_dialog(0ms).has_value();
            return !tech_->toolbar_buttons().empty();
        },
        20s))
        << "the second request was not accepted";
    EXPECT_FALSE(asked) << "the client asked again within 24 hours";
    EXPECT_TRUE(wait_for_overlay(true));

    // The client ends it: the consent is gone, and the next request asks again.
    EXPECT_TRUE(end_session_from_client(live_.client_display(), *client_window_, [&](auto wait) {
        return wait_for_toolbar(false, wait);
    })) << "the technician did not see the client end the session";
    EXPECT_TRUE(wait_for_overlay(false));
    EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(consent_file()); }, 5s));

    ASSERT_TRUE(tech_->click_card_button(0));
    ASSERT_NO_FATAL_FAILURE(answer_consent(false));
    // A refusal: no session, and the card offers "Conectar" again (a click asks once more).
    EXPECT_FALSE(wait_for_toolbar(true, 3s));
    EXPECT_FALSE(std::filesystem::exists(consent_file()));
    ASSERT_TRUE(tech_->click_card_button(0));
    EXPECT_TRUE(live_.consent_dialog().has_value())
        << "after a refusal, the card did not offer a new request";
}

}  // namespace
}  // namespace tarvo::test

#include "client/session/session_request.hpp"

#include <gtest/gtest.h>

#include "platform/dialogs.hpp"

namespace tarvo::client {
namespace {

class SessionRequestTest : public ::testing::Test {
protected:
    std::atomic<bool> prompt_open{false};
    SessionRequests requests{prompt_open};
};

// However the open request goes away, its answer no longer counts and its question is closed.
TEST_F(SessionRequestTest, AWithdrawnOrReplacedRequestIsNeverAnswered) {
    const struct {
        const char* label;
        bool newer;
    } cases[] = {{"withdrawn", false}, {"replaced", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto first = requests.take_up(nullptr);
        ASSERT_TRUE(first);
        EXPECT_TRUE(prompt_open);
        std::optional<SessionRequest> newer;
        if (c.newer) {
            newer = requests.take_up(nullptr);
            ASSERT_TRUE(newer);
        } else {
            requests.withdraw("fim");
        }
        EXPECT_TRUE(first->question->closed());
        EXPECT_FALSE(requests.answer(*first));
        EXPECT_FALSE(requests.done(*first));
        EXPECT_EQ(prompt_open, c.newer);
        if (newer) {
            EXPECT_FALSE(newer->question->closed());
            EXPECT_TRUE(requests.answer(*newer));
            EXPECT_FALSE(requests.done(*newer));
        }
        EXPECT_FALSE(prompt_open);
    }
}

// Once a thread has the answer, nothing else is taken up until it is done, and a withdrawal meanwhile
// is handed to it as the text to end its session with.
TEST_F(SessionRequestTest, AnAnswerIsTakenOnceAndAWithdrawalMeanwhileEndsItsSession) {
    auto request = requests.take_up(nullptr);
    ASSERT_TRUE(request);
    ASSERT_TRUE(requests.answer(*request));
    EXPECT_FALSE(requests.answer(*request));
    EXPECT_FALSE(requests.take_up(nullptr));
    EXPECT_TRUE(prompt_open);
    requests.withdraw("Conexão perdida. Tentando novamente...");
    EXPECT_EQ(requests.done(*request), "Conexão perdida. Tentando novamente...");
    EXPECT_FALSE(prompt_open);

    auto next = requests.take_up(nullptr);
    ASSERT_TRUE(next);
    ASSERT_TRUE(requests.answer(*next));
    EXPECT_EQ(requests.done(*next), std::nullopt);
}

}  // namespace
}  // namespace tarvo::client

#include "client/session/session_request.hpp"

#include <utility>

#include "platform/dialogs.hpp"

namespace tarvo::client {

std::optional<SessionRequest> SessionRequests::take_up(std::shared_ptr<OutgoingQueue> connection) {
    std::shared_ptr<platform::QuestionClose> replaced;
    SessionRequest request;
    {
        std::lock_guard lock(mutex_);
        if (phase_ == Phase::Answering) return std::nullopt;
        replaced = std::move(question_);
        phase_ = Phase::Open;
        question_ = std::make_shared<platform::QuestionClose>();
        request = {++number_, std::move(connection), question_};
        prompt_open_ = true;
    }
    // Outside the lock: closing may wait for the thread that shows the question.
    if (replaced) replaced->close();
    return request;
}

void SessionRequests::withdraw(std::string_view end_text) {
    std::shared_ptr<platform::QuestionClose> closed;
    {
        std::lock_guard lock(mutex_);
        if (phase_ == Phase::Answering) {
            withdrawn_ = std::string(end_text);
            return;
        }
        if (phase_ != Phase::Open) return;
        phase_ = Phase::None;
        closed = std::move(question_);
        prompt_open_ = false;
    }
    if (closed) closed->close();
}

bool SessionRequests::answer(const SessionRequest& request) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::Open || request.number != number_) return false;
    phase_ = Phase::Answering;
    question_.reset();
    withdrawn_.reset();
    return true;
}

std::optional<std::string> SessionRequests::done(const SessionRequest& request) {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::Answering || request.number != number_) return std::nullopt;
    phase_ = Phase::None;
    prompt_open_ = false;
    return std::exchange(withdrawn_, std::nullopt);
}

}  // namespace tarvo::client

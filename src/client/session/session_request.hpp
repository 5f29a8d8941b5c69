#pragma once

// A session request is one RequestSession of one connection. Its answer counts only while it is
// still the open request: the technician withdrawing it (EndSession), the end of its connection or
// a newer request closes it, its question included, and a late answer then does nothing. Once a
// thread has taken the answer, the request is answered exactly once; a withdrawal from then on
// tells that thread to end the session that it starts.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::platform {
class QuestionClose;
}

namespace tarvo::client {

class OutgoingQueue;

struct SessionRequest {
    std::uint64_t number = 0;
    std::shared_ptr<OutgoingQueue> connection;  // where its answer goes; null without a connection
    std::shared_ptr<platform::QuestionClose> question;
};

class SessionRequests {
public:
    // `prompt_open`: true from a take-up until its request is closed or answered and done.
    explicit SessionRequests(std::atomic<bool>& prompt_open) : prompt_open_(prompt_open) {}

    // A new request on `connection`; one still open is closed in its favour. Nothing while an
    // answer is being carried out (its session is about to start).
    std::optional<SessionRequest> take_up(std::shared_ptr<OutgoingQueue> connection);

    // The technician or the connection took the open request back; `end_text` is the status for
    // a session that an answer under way starts anyway.
    void withdraw(std::string_view end_text);

    // The answering thread takes the answer: true only while `request` is the open one.
    bool answer(const SessionRequest& request);

    // After the answer was carried out: the status text to end its session with when the request
    // was withdrawn meanwhile.
    std::optional<std::string> done(const SessionRequest& request);

private:
    enum class Phase { None, Open, Answering };

    std::atomic<bool>& prompt_open_;
    std::mutex mutex_;
    Phase phase_ = Phase::None;                          // guarded by mutex_
    std::uint64_t number_ = 0;                           // guarded by mutex_: the latest request
    std::shared_ptr<platform::QuestionClose> question_;  // guarded by mutex_: the open one's
    std::optional<std::string> withdrawn_;               // guarded by mutex_: while Answering
};

}  // namespace tarvo::client

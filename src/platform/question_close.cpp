#include <utility>

#include "platform/dialogs.hpp"

namespace tarvo::platform {

void QuestionClose::close() {
    std::function<void()> closer;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        closer = std::move(closer_);
        closer_ = nullptr;
    }
    // Outside the lock: the closer may wait for the thread that shows the question.
    if (closer) closer();
}

bool QuestionClose::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool QuestionClose::while_shown(std::function<void()> closer) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    closer_ = std::move(closer);
    return true;
}

void QuestionClose::no_longer_shown() {
    std::lock_guard lock(mutex_);
    closer_ = nullptr;
}

}  // namespace tarvo::platform

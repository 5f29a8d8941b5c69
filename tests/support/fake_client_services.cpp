#include "support/fake_client_services.hpp"

#include <fmt/format.h>

namespace tarvo::test {

void FakeClientServices::set_monitors(std::vector<MonitorInfo> monitors) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

void FakeClientServices::set_clipboard(std::string text) {
    std::lock_guard lock(mutex_);
    clipboard_ = std::move(text);
}

std::vector<std::string> FakeClientServices::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeClientServices::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void FakeClientServices::answer(bool yes) {
    std::lock_guard lock(mutex_);
    answers_.push_back(yes);
    changed_.notify_all();
}

bool FakeClientServices::wait_for_questions(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return questions_.size() >= count; });
}

std::vector<std::string> FakeClientServices::questions() const {
    std::lock_guard lock(mutex_);
    return questions_;
}

void FakeClientServices::record(std::string line) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(line));
    changed_.notify_all();
}

std::vector<MonitorInfo> FakeClientServices::list_monitors() {
    std::lock_guard lock(mutex_);
    return monitors_;
}

void FakeClientServices::start_capture(client::ClientSharedPtr, std::uint64_t generation) {
    record(fmt::format("capture {}", generation));
}

void FakeClientServices::inject_mouse_move(std::int32_t x, std::int32_t y) {
    record(fmt::format("move {} {}", x, y));
}

void FakeClientServices::inject_mouse_button(MouseButton button, bool down) {
    record(fmt::format("button {} {}", static_cast<int>(button), down ? "down" : "up"));
}

void FakeClientServices::inject_wheel(std::int32_t delta, bool horizontal) {
    record(fmt::format("wheel {} {}", delta, horizontal ? "h" : "v"));
}

void FakeClientServices::inject_key(std::uint16_t vk, bool down) {
    record(fmt::format("key {} {}", vk, down ? "down" : "up"));
}

void FakeClientServices::inject_text(std::string_view text) {
    {
        std::unique_lock lock(mutex_);
        text_waiting_ = holding_text_;
        changed_.notify_all();
        if (!changed_.wait_for(lock, std::chrono::seconds(5), [&] { return !holding_text_; }))
            holding_text_ = false;
        text_waiting_ = false;
    }
    record(fmt::format("text {}", text));
}

void FakeClientServices::hold_text() {
    std::lock_guard lock(mutex_);
    holding_text_ = true;
}

void FakeClientServices::let_go() {
    std::lock_guard lock(mutex_);
    holding_text_ = false;
    changed_.notify_all();
}

bool FakeClientServices::text_waiting() const {
    std::lock_guard lock(mutex_);
    return text_waiting_;
}

void FakeClientServices::release_all_input() {
    record("release");
}

std::string FakeClientServices::read_clipboard_text() {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

void FakeClientServices::set_clipboard_text(std::string_view text) {
    record(fmt::format("clipboard {}", text));
}

bool FakeClientServices::ask_yes_no(const std::string& caption, const std::string& text,
                                    platform::QuestionClose& close) {
    std::unique_lock lock(mutex_);
    questions_.push_back(caption + "|" + text);
    changed_.notify_all();
    bool closed = !close.while_shown([this] {
        std::lock_guard inner(mutex_);
        changed_.notify_all();
    });
    if (!closed) {
        changed_.wait_for(lock, std::chrono::seconds(20),
                          [&] { return !answers_.empty() || close.closed(); });
        closed = close.closed();
    }
    lock.unlock();
    close.no_longer_shown();
    lock.lock();
    if (closed) {
        ++closed_questions_;
        changed_.notify_all();
        return false;
    }
    if (answers_.empty()) return false;
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

}  // namespace tarvo::test

namespace tarvo::test {

std::size_t FakeClientServices::closed_questions() const {
    std::lock_guard lock(mutex_);
    return closed_questions_;
}

}  // namespace tarvo::test

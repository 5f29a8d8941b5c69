#pragma once

// A client services fake: monitors and clipboard text set by the test, every injection and
// capture start recorded as a line of text, and the consent question answered by the test.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "client/client_services.hpp"

namespace tarvo::test {

class FakeClientServices final : public client::ClientServices {
public:
    void set_monitors(std::vector<MonitorInfo> monitors);
    void set_clipboard(std::string text);

    // Lines such as "move -1920 1079", "button 0 down", "wheel 120 v", "key 65 up", "text é",
    // "release", "clipboard abc", "capture 3", in call order.
    std::vector<std::string> calls() const;
    void clear_calls();

    // While held, inject_text waits until let_go() (at most 5 s: then it stops holding for good).
    void hold_text();
    void let_go();
    // True while a call of inject_text is waiting.
    bool text_waiting() const;

    // Answers the next question (or the one already waiting).
    void answer(bool yes);
    // Waits until `count` questions have been asked; the texts asked so far.
    bool wait_for_questions(std::size_t count, std::chrono::milliseconds timeout) const;
    std::vector<std::string> questions() const;

    std::vector<MonitorInfo> list_monitors() override;
    void start_capture(client::ClientSharedPtr shared, std::uint64_t generation) override;
    void inject_mouse_move(std::int32_t x, std::int32_t y) override;
    void inject_mouse_button(MouseButton button, bool down) override;
    void inject_wheel(std::int32_t delta, bool horizontal) override;
    void inject_key(std::uint16_t vk, bool down) override;
    void inject_text(std::string_view text) override;
    void release_all_input() override;
    std::string read_clipboard_text() override;
    void set_clipboard_text(std::string_view text) override;
    // Waits up to 20 s for answer() or the close; no answer counts as No.
    bool ask_yes_no(const std::string& caption, const std::string& text,
                    platform::QuestionClose& close) override;
    // How many questions were closed before the test answered them.
    std::size_t closed_questions() const;

private:
    void record(std::string line);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<MonitorInfo> monitors_;
    std::string clipboard_;
    std::vector<std::string> calls_;
    std::vector<std::string> questions_;
    std::deque<bool> answers_;
    bool holding_text_ = false;
    bool text_waiting_ = false;
    std::size_t closed_questions_ = 0;
};

}  // namespace tarvo::test

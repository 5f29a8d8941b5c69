#include "support/client_window_driver.hpp"

#include <thread>

namespace tarvo::test {
namespace {

bool click_in(const std::string& display, const XWindowInfo& window, int x, int y) {
    return click_at(display, window.rect.x + x, window.rect.y + y);
}

}  // namespace

// "Enviar arquivo ao técnico" at (20, 186, 200, 36), "Encerrar sessão" at (230, 186, 130, 36).
bool click_client_send_file(const std::string& display, const XWindowInfo& client_window) {
    return click_in(display, client_window, 120, 204);
}

bool click_client_end_session(const std::string& display, const XWindowInfo& client_window) {
    return click_in(display, client_window, 295, 204);
}

bool answer_question(const std::string& display, const XWindowInfo& dialog, bool yes) {
    if (!focus_window(display, dialog.id)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return press_keys(display, {yes ? "Return" : "Escape"});
}

bool choose_file_in_dialog(const std::string& display, const std::string& title, const std::filesystem::path& file,
                           std::chrono::milliseconds timeout) {
    auto dialog = wait_for_window(display, viewable(with_name(title)), timeout);
    if (!dialog || !focus_window(display, dialog->id)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Ctrl+L opens the chooser's location field; a typed full path then names the file.
    return press_keys(display, {"ctrl+l"}) && type_text(display, file.string()) &&
           (std::this_thread::sleep_for(std::chrono::milliseconds(300)), press_keys(display, {"Return"}));
}

}  // namespace tarvo::test

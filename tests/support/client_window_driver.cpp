#include "support/client_window_driver.hpp"

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "support/child_process.hpp"
#include "support/wait.hpp"
#include "support/x_frame_watch.hpp"

namespace tarvo::test {
namespace {

bool click_in(const std::string& display, const XWindowInfo& window, int x, int y) {
    return click_at(display, window.rect.x + x, window.rect.y + y);
}

// Does `act` and waits (bounded) for what it shows in the dialog: more than a blinking text cursor.
template <class Act>
bool act_and_see(const std::string& display, const XWindowInfo& dialog, Act act) {
    const RgbImage before = grab_screen(display, dialog.rect);
    if (!act()) return false;
    wait_until([&] { return count_changed(grab_screen(display, dialog.rect), before, 40) > 50; },
               std::chrono::seconds(3), std::chrono::milliseconds(20));
    return true;
}

bool closed(const std::string& display, const XWindowInfo& dialog, std::chrono::milliseconds timeout) {
    return wait_until(
        [&] {
            return !find_window(display,
                                [&](const XWindowInfo& w) { return w.id == dialog.id && w.viewable; });
        },
        timeout);
}

// Where the program that shows `window` stands, on stderr: a dialog that no longer answers keys
// is waiting on something of its own, and only its threads show what.
void print_owner_stacks(const std::string& display, const XWindowInfo& window) {
    const CommandOutput pid = capture_command(
        {.argv = {"xdotool", "getwindowpid", std::to_string(window.id)}, .env = {{"DISPLAY", display}}},
        std::chrono::seconds(10));
    if (pid.exit_code != 0 || pid.out.empty()) {
        std::cerr << "the dialog's program names no process id\n";
        return;
    }
    const std::string process = pid.out.substr(0, pid.out.find('\n'));
    const CommandOutput stacks =
        capture_command({.argv = {"gdb", "-p", process, "-batch", "-ex", "thread apply all bt 40"}},
                        std::chrono::seconds(30));
    std::cerr << "threads of process " << process << ", whose dialog took no file:\n"
              << (stacks.out.empty() ? "(gdb showed nothing)\n" : stacks.out);
}

}  // namespace

bool end_session_from_client(const std::string& display, const XWindowInfo& client_window,
                             const std::function<bool(std::chrono::milliseconds)>& ended) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!click_client_end_session(display, client_window)) return false;
        if (ended(std::chrono::seconds(5))) return true;
    }
    return false;
}

bool focus_dialog(const std::string& display, const XWindowInfo& dialog) {
    FrameWatch frames(display, dialog.id);
    frames.restart();
    if (!focus_window(display, dialog.id)) return false;
    frames.wait_for_frames(1, std::chrono::seconds(2));  // one already focused draws nothing new
    return true;
}

// "Enviar arquivo ao técnico" at (20, 186, 200, 36), "Encerrar sessão" at (230, 186, 130, 36).
bool click_client_send_file(const std::string& display, const XWindowInfo& client_window) {
    return click_in(display, client_window, 120, 204);
}

bool click_client_end_session(const std::string& display, const XWindowInfo& client_window) {
    return click_in(display, client_window, 295, 204);
}

bool answer_question(const std::string& display, const XWindowInfo& dialog, bool yes) {
    // A dialog that has just been mapped may not take keys yet: it does once it has drawn itself
    // focused; press again while it stays open.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!focus_dialog(display, dialog)) return false;
        if (!press_keys(display, {yes ? "Return" : "Escape"})) return false;
        if (closed(display, dialog, std::chrono::seconds(5))) return true;
    }
    return false;
}

bool choose_file_in_dialog(const std::string& display, const std::string& title,
                           const std::filesystem::path& file, std::chrono::milliseconds timeout) {
    auto dialog = wait_for_window(display, viewable(with_name(title)), timeout);
    if (!dialog) return false;
    // The path is pasted, as a person would copy it: typing characters outside ASCII through
    // xdotool remaps keys on the fly, which a busy program reads back wrongly. (The pasted path
    // is clipboard text like any other; the roles may pass it on.)
    auto text = std::filesystem::temp_directory_path() / ("tarvo-path-" + std::to_string(getpid()) + ".txt");
    std::ofstream(text) << file.string();
    ChildProcess owner({.argv = {"xclip", "-quiet", "-selection", "clipboard", "-i", text.string()},
                        .env = {{"DISPLAY", display}}});
    bool served =
        wait_until([&] { return read_clipboard(display) == file.string(); }, std::chrono::seconds(10));
    auto press_and_see = [&](const std::vector<std::string>& keys) {
        act_and_see(display, *dialog, [&] { return press_keys(display, keys); });
    };
    // Ctrl+L opens the chooser's location field; the full path then names the file. Ctrl+L
    // toggles that field, so it is pressed once only: a later attempt pastes again, which replaces
    // the field's text or, with the focus elsewhere, opens the field holding the pasted path. Return
    // is not taken while the chooser still looks the typed folder up, so it is pressed again while
    // the dialog is open; but each press starts the chooser's check of the file anew, so a busy
    // machine gets longer after each press (3, 6, 12 s) before the next one would cut the check short.
    bool chosen = false;
    for (int attempt = 0; served && !chosen && attempt < 3; ++attempt) {
        focus_dialog(display, *dialog);
        if (attempt == 0) press_and_see({"ctrl+l"});
        press_and_see({"ctrl+a", "ctrl+v"});
        auto patience = std::chrono::seconds(3);
        for (int enter = 0; !chosen && enter < 3; ++enter, patience *= 2) {
            if (enter > 0 && (closed(display, *dialog, std::chrono::milliseconds(0)) ||
                              !focus_window(display, dialog->id)))
                break;
            press_keys(display, {"Return"});
            chosen = closed(display, *dialog, patience);
        }
        chosen = chosen || closed(display, *dialog, std::chrono::milliseconds(0));
    }
    if (served && !chosen) print_owner_stacks(display, *dialog);
    std::error_code ignored;
    std::filesystem::remove(text, ignored);
    return chosen;
}

bool type_into_dialog(const std::string& display, const XWindowInfo& dialog, const std::string& text) {
    return focus_dialog(display, dialog) &&
           act_and_see(display, dialog, [&] { return type_text(display, text); }) &&
           press_keys(display, {"Return"}) && closed(display, dialog, std::chrono::seconds(10));
}

}  // namespace tarvo::test

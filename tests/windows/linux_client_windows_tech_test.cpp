// A session between the real Linux client (on a virtual display of its own) and the real Windows
// technician (tarvo.exe under Wine, on Wine's display): the card, the consent question, the
// client's screen in the technician's view, control, a drawing, files and clipboard text both
// ways, and the end from either side. Run from the Windows build's tests, which give it the
// executable ($TARVO_WINDOWS_EXE), the emulator ($TARVO_WINE) and Wine's display ($DISPLAY).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/child_process.hpp"
#include "support/client_window_driver.hpp"
#include "support/free_tcp_port.hpp"
#include "support/tarvo_roles.hpp"
#include "support/tech_window_driver.hpp"
#include "support/test_folders.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/x_test_window.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

// The stroke colour the overlay test looks for. It is matched with a tolerance of 40, so slightly
// blended shades still count.
constexpr Rgb kPenRed{235, 40, 40};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string, the same as an empty file, so callers that care must check that it exists.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The stream is a temporary, destroyed at the end of its statement: the content is flushed and the
// file closed before the path is handed to a program that will read it.
std::filesystem::path write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Compares the whole content on each poll, so a file that is still being written just keeps the
// wait going. The existence check keeps a missing file from passing for an empty one.
bool wait_for_file(const std::filesystem::path& path, const std::string& content) {
    return wait_until([&] { return std::filesystem::exists(path) && read_file(path) == content; }, 30s,
                      200ms);
}

// A path of this machine as Wine's programs see it (its Z: drive is the root).
std::string wine_path(const std::filesystem::path& path) {
    // Needs an absolute path: "/tmp/envios/a.txt" becomes "Z:\tmp\envios\a.txt". A relative one
    // would give "Z:" with no backslash after it, which Windows resolves against the drive's
    // current folder.
    std::string out = "Z:";
    for (char c : path.string()) out.push_back(c == '/' ? '\\' : c);
    return out;
}

// An unset variable and an empty one both come back as "", so callers test for both with empty().
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Builds the whole pair of programs anew for each test: the technician on Wine's display, the
// client on an Xvfb of its own. SetUp stops at one card shown and no session; a test that needs a
// session calls start_session() first.
class LinuxClientWindowsTech : public ::testing::Test {
protected:
    void SetUp() override {
        // Wine's display first: the client's Xvfb points DISPLAY at itself.
        wine_display_ = environment("DISPLAY");
        const std::string exe = environment("TARVO_WINDOWS_EXE");
        if (exe.empty() || wine_display_.empty())
            GTEST_SKIP() << "needs TARVO_WINDOWS_EXE and Wine's DISPLAY";
        const std::string wine = environment("TARVO_WINE").empty() ? "wine" : environment("TARVO_WINE");
        artifacts_ = artifacts_dir(current_test_name());
        client_xvfb_ = std::make_unique<Xvfb>(
            XvfbOptions{.width = kClientWidth, .height = kClientHeight, .depth = 24, .fbdir = {}});
        ASSERT_TRUE(client_xvfb_->ok()) << "Xvfb did not start";
        set_desktop_background(client_display(), kDesktop);
        desktop_ = std::make_unique<XTestWindow>(client_display(), kDesktopWindow);
        ASSERT_TRUE(desktop_->ok());

        // The technician listens on this port and the client's server URL names it, so both must
        // get the same value. It also makes the file name in the file test differ between runs.
        port_ = free_tcp_port();
        technician_ = ChildProcess(
            {.argv = {wine, exe, "--tecnico", "--nome", "Ana Suporte", "--porta", std::to_string(port_)},
             .env = {{"DISPLAY", wine_display_}},
             .unset_env = {},
             .log = artifacts_ / "technician.log",
             .working_dir = {}});
        // Wine's first window of a run can take a while: the prefix's services start with it.
        auto window = wait_for_window(wine_display_, viewable(with_name("Tarvo - Técnico")), 90s);
        ASSERT_TRUE(window) << "no technician window on " << wine_display_ << "; see "
                            << artifacts_ / "technician.log";
        // Whole on Wine's display: its first size may be larger than the screen.
        ASSERT_EQ(run_command({.argv = {"xdotool", "windowsize", std::to_string(window->id), "1200", "760"},
                               .env = {{"DISPLAY", wine_display_}},
                               .unset_env = {},
                               .log = {},
                               .working_dir = {}},
                              10s),
                  0);
        move_window(wine_display_, window->id, 0, 0);
        ASSERT_TRUE(wait_until(
            [&] {
                // Looked up again on each poll because the rectangle found earlier predates the
                // resize and the move. The driver below is built from this last, settled one.
                window = wait_for_window(wine_display_, viewable(with_name("Tarvo - Técnico")), 1s);
                return window && window->rect.x == 0 && window->rect.y == 0 && window->rect.width == 1200;
            },
            10s))
            << "the technician window did not take its place";
        tech_.emplace(wine_display_, *window);

        // Started only once the technician's window is up, since the client connects to the
        // technician's port. It gets a pointer to client_home_, which therefore has to outlive the
        // process.
        client_ = start_client_role({.display = client_display(),
                                     .server_url = local_server_url(port_),
                                     .computer_name = "PC-LINUX",
                                     .user_name = "maria",
                                     .home = &client_home_,
                                     .log = artifacts_ / "client.log"});
        client_window_ = wait_for_window(client_display(), viewable(with_class("TarvoCliente")), 30s);
        ASSERT_TRUE(client_window_) << "no client window; see " << artifacts_ / "client.log";
        // Without a window manager it sits at the origin: clear of the desktop window.
        move_window(client_display(), client_window_->id, 20, 20);
        ASSERT_TRUE(wait_until(
            [&] {
                // Refreshed for the same reason as the technician's window: the tests later click
                // the client's buttons through client_window_, and its position must be the
                // current one.
                client_window_ = wait_for_window(client_display(), viewable(with_class("TarvoCliente")), 1s);
                return client_window_ && client_window_->rect.x == 20 && client_window_->rect.y == 20;
            },
            10s));
        // Exactly one card button means one client is connected; the tests rely on this when they
        // click card button 0.
        ASSERT_TRUE(wait_until([&] { return tech_->card_buttons().size() == 1; }, 40s))
            << "the client's card never showed on the Windows technician";
        tech_->save(artifacts_ / "technician-card.png");
    }

    // GoogleTest calls this even when SetUp skipped or failed halfway, hence the checks on members
    // that may not have been created. The pictures are taken before the processes stop, while
    // there are still windows to show.
    void TearDown() override {
        if (tech_) tech_->save(artifacts_ / "technician-final.png");
        if (client_xvfb_ && client_xvfb_->ok())
            grab_screen(client_display()).save_png(artifacts_ / "client-final.png");
        if (client_) client_->process.stop();
        technician_.stop(5000ms);
    }

    const std::string& client_display() const { return client_xvfb_->display(); }

    // Both the exact title and the dialog window type must match, so an ordinary window titled
    // "Tarvo" is passed over.
    std::optional<XWindowInfo> consent_dialog(std::chrono::milliseconds timeout) {
        return wait_for_window(
            client_display(),
            [](const XWindowInfo& w) {
                return w.viewable && w.name == "Tarvo" && w.window_type == "_NET_WM_WINDOW_TYPE_DIALOG";
            },
            timeout);
    }

    // "Conectar", Yes on the client, then the client's desktop window in the technician's view.
    void start_session() {
        // A failed ASSERT here returns from this helper only, not from the test. Callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE so that they stop too, rather than go on without a
        // session.
        ASSERT_TRUE(tech_->click_card_button(0));
        auto dialog = consent_dialog(30s);
        ASSERT_TRUE(dialog) << "no consent question on the client";
        ASSERT_TRUE(answer_question(client_display(), *dialog, true));
        ASSERT_TRUE(wait_until([&] { return !tech_->toolbar_buttons().empty(); }, 30s, 250ms))
            << "the Windows technician shows no session";
        // Finds where the client's screen is drawn. The part starts at (80, 80) in the desktop
        // window, which is (500, 120) on the client's screen; if it turns up at (720, 180) in the
        // technician's window, client pixel (0, 0) is at (220, 60). All later positions are
        // computed from that origin.
        PixelRect part{80, 80, 240, 160};
        auto needle = desktop_->pattern().crop(part);
        std::array<int, 2> at{kDesktopWindow.x + part.x, kDesktopWindow.y + part.y};
        const auto origin = tech_->wait_for_part(needle, at, 40s);
        ASSERT_TRUE(origin) << "the client's screen never showed on the Windows technician";
        image_origin_ = *origin;
        tech_->save(artifacts_ / "technician-session.png");
    }

    // Each poll searches everything the desktop window has recorded, including events from before
    // the call. Call clear_received() first if earlier input could match.
    bool received(ReceivedInput::Kind kind, const std::function<bool(const ReceivedInput&)>& match,
                  std::chrono::milliseconds timeout = 15s) {
        return wait_until(
            [&] {
                for (const auto& input : desktop_->received())
                    if (input.kind == kind && match(input)) return true;
                return false;
            },
            timeout);
    }

    // A single look without waiting; callers poll it, both for the overlay to appear and for it to
    // go.
    bool overlay_shown() {
        return find_window(client_display(), viewable(with_class("TarvoOverlay"))).has_value();
    }

    // Puts text on a display's clipboard; the owner lives as long as the returned process.
    static ChildProcess own_clipboard(const std::string& display, const std::filesystem::path& text_file) {
        // An X clipboard holds no text itself: its owner serves it on request. -quiet keeps xclip
        // in the foreground, so the process held here is that owner.
        return ChildProcess({.argv = {"xclip", "-quiet", "-selection", "clipboard", "-i", text_file.string()},
                             .env = {{"DISPLAY", display}},
                             .unset_env = {},
                             .log = {},
                             .working_dir = {}});
    }

    // Where the Windows technician keeps received files: the prefix's Downloads, then "Tarvo".
    static std::filesystem::path technician_received() {
        // With only HOME=/root set, this gives /root/.wine/drive_c/users/root/Downloads/Tarvo.
        const std::string prefix =
            environment("WINEPREFIX").empty() ? environment("HOME") + "/.wine" : environment("WINEPREFIX");
        const std::string user = environment("USER").empty() ? "root" : environment("USER");
        return std::filesystem::path(prefix) / "drive_c" / "users" / user / "Downloads" / "Tarvo";
    }

    // Valid only after start_session() has set image_origin_, and only while the view is at scale
    // 1, since it adds without scaling. With the origin at (220, 60), client pixel (520, 190) is
    // at (740, 250).
    std::array<int, 2> tech_position_of(int client_x, int client_y) const {
        return {image_origin_[0] + client_x, image_origin_[1] + client_y};
    }

    // Far from the pen's red: its red channel is 90 against 235, well outside the tolerance of 40,
    // so the bare desktop never counts as a stroke.
    static constexpr Rgb kDesktop{0x5a, 0x6e, 0x82};
    // The client's screen fits Wine's display at scale 1 beside the panel and under the toolbar.
    static constexpr int kClientWidth = 800;
    static constexpr int kClientHeight = 600;
    // Covers x 420 to 779 and y 40 to 479 of the client's screen. That leaves the left side for
    // the client's window at (20, 20) and a plain band below for the stroke test.
    static constexpr PixelRect kDesktopWindow{420, 40, 360, 440};
    std::string wine_display_;
    std::filesystem::path artifacts_;
    // Members are destroyed in reverse order, so the declaration order matters: the client process
    // goes before its home folder, and the desktop window before the X server it lives on.
    std::unique_ptr<Xvfb> client_xvfb_;
    std::unique_ptr<XTestWindow> desktop_;
    TestHome client_home_{"client"};
    std::uint16_t port_ = 0;
    ChildProcess technician_;
    std::optional<RoleProcess> client_;
    std::optional<TechWindowDriver> tech_;
    std::optional<XWindowInfo> client_window_;
    std::array<int, 2> image_origin_{0, 0};
};

TEST_F(LinuxClientWindowsTech, TheClientsScreenShowsOnTheWindowsTechnician) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // The view under the toolbar shows the client's whole desktop as its own display has it.
    const RgbImage client = grab_screen(client_display());
    const RgbImage shot = tech_->grab();
    const auto origin = tech_position_of(0, 0);
    ASSERT_GE(origin[1], 30) << "the view is not under the toolbar";
    // The crop below takes the client's full size, so the view must fit entirely within the
    // technician's window.
    ASSERT_LE(origin[0] + client.width, shot.width);
    ASSERT_LE(origin[1] + client.height, shot.height);
    const RgbImage view = shot.crop({origin[0], origin[1], client.width, client.height});
    view.save_png(artifacts_ / "technician-view.png");
    // An average difference, not equality: the two pictures are grabbed one after the other and
    // small deviations are tolerated.
    EXPECT_LT(mean_abs_difference(view, client), 6.0);
}

TEST_F(LinuxClientWindowsTech, AClickAndTypedTextReachTheClientsDesktop) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    const int x = kDesktopWindow.x + 100, y = kDesktopWindow.y + 150;
    desktop_->clear_received();
    auto [tx, ty] = tech_position_of(x, y);
    ASSERT_TRUE(tech_->click(tx, ty));
    // Button 1 is the left button in X. One pixel of slack is allowed in each direction around
    // (520, 190).
    EXPECT_TRUE(received(ReceivedInput::Kind::ButtonDown, [&](const ReceivedInput& i) {
        return i.detail == 1 && std::abs(i.root_x - x) <= 1 && std::abs(i.root_y - y) <= 1;
    })) << "the click did not land on the client's pixel";
    EXPECT_TRUE(
        received(ReceivedInput::Kind::ButtonUp, [](const ReceivedInput& i) { return i.detail == 1; }));

    // Keys need focus on both displays: the desktop window on the client's to receive them, the
    // technician's window on Wine's to pick them up.
    desktop_->focus();
    ASSERT_TRUE(tech_->focus());
    ASSERT_TRUE(tech_->move_pointer(tx, ty));
    ASSERT_TRUE(type_text(wine_display_, "aZ"));
    ASSERT_TRUE(press_keys(wine_display_, {"Return"}));
    // "Z" also shows that Shift is carried over. Each key is looked for on its own, so their order
    // is not checked.
    for (std::string keysym : {"a", "Z", "Return"}) {
        EXPECT_TRUE(received(ReceivedInput::Kind::KeyDown,
                             [&](const ReceivedInput& i) { return i.keysym == keysym; }))
            << keysym << " did not arrive";
    }
}

TEST_F(LinuxClientWindowsTech, APenStrokeShowsOnTheClientsOverlay) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // Below the desktop window the desktop is plain, so every red pixel there is the stroke.
    const PixelRect strip{kDesktopWindow.x, 520, 340, 30};
    // Only the strip is grabbed, so the rectangle to count in starts at (0, 0) of that picture,
    // not at the strip's place on the screen.
    auto red_in_strip = [&] {
        return count_colour(grab_screen(client_display(), strip), {0, 0, strip.width, strip.height}, kPenRed,
                            40);
    };
    ASSERT_EQ(red_in_strip(), 0);
    ASSERT_TRUE(tech_->choose_tool(1)) << "could not pick the pen";
    auto a = tech_position_of(strip.x + 20, strip.y + 15), b = tech_position_of(strip.x + 300, strip.y + 15);
    ASSERT_TRUE(tech_->drag(a[0], a[1], b[0], b[1]));
    // The stroke runs 280 pixels, from x 440 to 720. A line one pixel thick would give about 280
    // red pixels, so passing 500 takes roughly two or more.
    EXPECT_TRUE(wait_until([&] { return red_in_strip() > 500; }, 10s, 100ms))
        << "the stroke never showed on the client";
    grab_screen(client_display()).save_png(artifacts_ / "client-stroke.png");
}

TEST_F(LinuxClientWindowsTech, FilesTravelBothWays) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // Larger than one chunk, so that it arrives in pieces.
    std::string big(700'000, '\0');
    // The pattern repeats every 251 bytes (0, 131, 11, ...). As 251 is an odd prime, pieces of a
    // power-of-two size do not line up with it, and a swapped or missing piece changes the
    // content.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);
    const std::string name = "relatório " + std::to_string(port_) + ".bin";
    const auto arrived = technician_received() / name;
    std::error_code ignored;
    // A file left by an earlier run would satisfy the wait at once. The error code overload keeps
    // a missing file from throwing.
    std::filesystem::remove(arrived, ignored);
    auto report = write_file(client_home_.root() / "docs" / name, big);
    ASSERT_TRUE(click_client_send_file(client_display(), *client_window_));
    ASSERT_TRUE(choose_file_in_dialog(client_display(), "Escolha o arquivo para enviar ao técnico", report))
        << "no file chooser on the client";
    EXPECT_TRUE(wait_for_file(arrived, big))
        << "the client's file did not arrive in " << technician_received();
    std::filesystem::remove(arrived, ignored);

    // The technician's file through Wine's own file chooser: its name typed, then Return.
    auto note = write_file(artifacts_ / "envios" / "instruções.txt", "reinicie o roteador\n");
    auto chooser = tech_->open_file_chooser();
    ASSERT_TRUE(chooser) << "no file chooser on the technician";
    // The chooser belongs to a Windows program, so it is given the Z: form of the path.
    ASSERT_TRUE(type_into_dialog(wine_display_, *chooser, wine_path(note)))
        << "the technician's chooser took no file";
    EXPECT_TRUE(
        wait_for_file(client_home_.desktop() / "Tarvo Recebidos" / "instruções.txt", "reinicie o roteador\n"))
        << "the technician's file did not arrive";
}

TEST_F(LinuxClientWindowsTech, ClipboardTextTravelsBothWays) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    const std::string from_client = "copiado no cliente: ação nº 1";
    auto client_owner =
        own_clipboard(client_display(), write_file(artifacts_ / "clip-client.txt", from_client));
    EXPECT_TRUE(wait_until([&] { return read_clipboard(wine_display_) == from_client; }, 20s, 250ms))
        << "the client's clipboard text never reached the Windows technician";
    // Differs from the first text, so the client's clipboard cannot match before the technician's
    // text has crossed.
    const std::string from_tech = "copiado no técnico ✓";
    auto tech_owner = own_clipboard(wine_display_, write_file(artifacts_ / "clip-tech.txt", from_tech));
    EXPECT_TRUE(wait_until([&] { return read_clipboard(client_display()) == from_tech; }, 20s, 250ms))
        << "the Windows technician's clipboard text never reached the client";
}

TEST_F(LinuxClientWindowsTech, TheSessionEndsFromEitherSide) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // The overlay tells the session's state on the client and the toolbar buttons tell it on the
    // technician; each end is checked on both sides.
    EXPECT_TRUE(wait_until([&] { return overlay_shown(); }, 20s)) << "no overlay during the session";
    // The technician ends it with the card's button.
    ASSERT_TRUE(tech_->click_card_button(0));
    EXPECT_TRUE(wait_until([&] { return tech_->toolbar_buttons().empty(); }, 20s, 250ms))
        << "the Windows technician still shows a session";
    EXPECT_TRUE(wait_until([&] { return !overlay_shown(); }, 20s)) << "the overlay stayed after the session";

    // A new one, accepted without a question within the day; then the client ends it.
    ASSERT_TRUE(tech_->click_card_button(0));
    // start_session() would not do here: it waits for a consent question, and this request is
    // accepted without one.
    ASSERT_TRUE(wait_until([&] { return !tech_->toolbar_buttons().empty(); }, 30s, 250ms))
        << "the second request was not accepted";
    ASSERT_TRUE(wait_until([&] { return overlay_shown(); }, 20s));
    // The callback receives how long to wait and reports whether the technician's toolbar emptied
    // in that time.
    EXPECT_TRUE(end_session_from_client(client_display(), *client_window_, [&](auto wait) {
        return wait_until([&] { return tech_->toolbar_buttons().empty(); }, wait, 250ms);
    })) << "the Windows technician did not see the client end the session";
    EXPECT_TRUE(wait_until([&] { return !overlay_shown(); }, 20s));
    // Ending a session does not disconnect the client, so its card must still be there.
    EXPECT_EQ(tech_->card_buttons().size(), 1u) << "the client's card is gone";
}

}  // namespace
}  // namespace tarvo::test

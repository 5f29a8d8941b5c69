// The client window under the real Win32 calls: its layout and fonts at the system DPI read back
// from the controls, its colours on screen, the buttons following the session, a wake-up from
// another thread, and a waker that outlives the window.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "client/window/client_window.hpp"
#include "client/window/client_window_wake.hpp"
#include "platform/client_window_host.hpp"
#include "platform/windows/wide_text.hpp"
#include "win32_gui_probe.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;
namespace probe = test::win32;

struct ShownControl {
    std::wstring class_name;
    std::string text;
    RECT rect;  // in the window's client area
    LONG font_height;
    bool enabled;
};

std::vector<ShownControl> shown_controls(HWND window) {
    std::vector<ShownControl> controls;
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        ShownControl control{};
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        control.class_name = name;
        std::wstring text(::GetWindowTextLengthW(child) + 1, L'\0');
        text.resize(::GetWindowTextW(child, text.data(), static_cast<int>(text.size())));
        control.text = platform::windows::to_utf8(text);
        ::GetWindowRect(child, &control.rect);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&control.rect), 2);
        LOGFONTW font{};
        const auto handle = reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0));
        if (handle != nullptr) ::GetObjectW(handle, sizeof font, &font);
        control.font_height = font.lfHeight;
        control.enabled = ::IsWindowEnabled(child) != FALSE;
        controls.push_back(std::move(control));
    }
    return controls;
}

// The window of this process: every program of the Wine prefix shares one window list, and other
// tests' client windows may be up at the same time.
HWND own_window(const wchar_t* class_name, const wchar_t* title) {
    for (HWND found = nullptr; (found = ::FindWindowExW(nullptr, found, class_name, title)) != nullptr;) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(found, &process);
        if (process == ::GetCurrentProcessId()) return found;
    }
    return nullptr;
}

struct RecordedActions {
    std::atomic<int> end_calls{0};
    std::atomic<int> dialogs{0};
    std::atomic<int> sent{0};

    ClientWindowActions actions() {
        return {[this](const ClientSharedPtr&) { ++end_calls; },
                [this]() -> std::optional<std::filesystem::path> {
                    ++dialogs;
                    return std::filesystem::path(L"C:\\relat\u00f3rio.pdf");
                },
                [this](const ClientSharedPtr&, std::filesystem::path) { ++sent; },
                {}};
    }
};

class ClientWindowWinTest : public ::testing::Test {
protected:
    void SetUp() override { shared_->attendance_id = "123 456 789"; }

    // The window runs on the test's thread, as on the client's main thread; `drive` runs beside it
    // and the window is closed once it has finished.
    void run_window(const std::function<void(HWND)>& drive) {
        std::atomic<bool> closed{false};
        std::thread driver([&] {
            HWND window = nullptr;
            EXPECT_TRUE(probe::wait_until(
                [&] {
                    window = own_window(L"TarvoCliente", L"Tarvo");
                    return window != nullptr && ::IsWindowVisible(window);
                },
                30s));
            if (window != nullptr) {
                drive(window);
                ::PostMessageW(window, WM_CLOSE, 0, 0);
            }
            EXPECT_TRUE(probe::wait_until([&] { return closed.load(); }, 30s));
        });
        run_client_window(shared_, recorded_.actions());
        closed = true;
        driver.join();
    }

    void set_session(bool active, const std::string& status) {
        {
            std::lock_guard lock(shared_->status_mutex);
            shared_->status = status;
        }
        shared_->session_active = active;
        wake_client_window();
    }

    // After clicks that must do nothing: a while without an action, cut short by one. (A click on a
    // disabled button shows nothing that would tell when the window has taken it.)
    bool nothing_happens() {
        const int ends = recorded_.end_calls, dialogs = recorded_.dialogs;
        return !probe::wait_until([&] { return recorded_.end_calls != ends || recorded_.dialogs != dialogs; },
                                  300ms);
    }

    static RECT on_screen(HWND window, RECT client_rect) {
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client_rect), 2);
        return client_rect;
    }

    ClientSharedPtr shared_ = std::make_shared<ClientShared>();
    RecordedActions recorded_;
};

struct ExpectedLayout {
    unsigned dpi;
    SIZE client;
    RECT id_label;  // left, top, right, bottom
    LONG fonts[6];  // CreateFontW heights, in creation order
};

const ExpectedLayout kLayouts[] = {
    {96, {380, 250}, {20, 42, 360, 90}, {-15, -34, -13, -15, -14, -14}},
    {144, {570, 375}, {30, 63, 540, 135}, {-22, -51, -19, -22, -21, -21}},
};

// Run once at 96 and once at 144 DPI: the runner sets the prefix's LogPixels and names the DPI
// that the system must then report in TARVO_TEST_DPI.
TEST_F(ClientWindowWinTest, LayoutAndTextsFollowTheSystemDpi) {
    const char* wanted = std::getenv("TARVO_TEST_DPI");
    const unsigned dpi = wanted != nullptr ? static_cast<unsigned>(std::atoi(wanted)) : 96u;
    ASSERT_EQ(platform::system_dpi(), dpi);
    const ExpectedLayout* expected = nullptr;
    for (const auto& layout : kLayouts)
        if (layout.dpi == dpi) expected = &layout;
    ASSERT_NE(expected, nullptr) << "no layout for " << dpi << " DPI";

    run_window([&](HWND window) {
        RECT client{};
        ::GetClientRect(window, &client);
        EXPECT_EQ(client.right, expected->client.cx);
        EXPECT_EQ(client.bottom, expected->client.cy);
        const LONG style = ::GetWindowLongW(window, GWL_STYLE);
        EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
        EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
                  WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);

        const std::vector<ShownControl> controls = shown_controls(window);
        ASSERT_EQ(controls.size(), 6u);
        const char* texts[] = {"Seu ID de atendimento",
                               "123 456 789",
                               "Informe este n\u00famero ao t\u00e9cnico.",
                               "Conectando...",
                               "Enviar arquivo ao t\u00e9cnico",
                               "Encerrar sess\u00e3o"};
        for (std::size_t i = 0; i < controls.size(); ++i) {
            EXPECT_EQ(controls[i].class_name, i < 4 ? L"Static" : L"Button") << i;
            EXPECT_EQ(controls[i].text, texts[i]) << i;
            EXPECT_EQ(controls[i].font_height, expected->fonts[i]) << i;
        }
        const RECT& id = controls[1].rect;
        EXPECT_EQ((std::array{id.left, id.top, id.right, id.bottom}),
                  (std::array{expected->id_label.left, expected->id_label.top, expected->id_label.right,
                              expected->id_label.bottom}));
        EXPECT_FALSE(controls[4].enabled);
        EXPECT_FALSE(controls[5].enabled);

        // The ID in orange (once painted), the rest dark grey on white.
        EXPECT_TRUE(probe::wait_until(
            [&] {
                return probe::grab_screen(on_screen(window, client))
                           .count_near(on_screen(window, controls[1].rect), {255, 120, 0}, 40) > 100;
            },
            10s))
            << "the window never painted its ID";
        const probe::ScreenImage image = probe::grab_screen(on_screen(window, client));
        EXPECT_GT(image.count_near(on_screen(window, controls[1].rect), {255, 120, 0}, 40), 100);
        EXPECT_GT(image.count_near(on_screen(window, controls[0].rect), {48, 48, 48}, 40), 20);
        EXPECT_GT(image.count_near(on_screen(window, {0, 0, client.right, 16}), {255, 255, 255}, 0),
                  client.right * 15);
        probe::request_screenshot("client_window_" + std::to_string(dpi) + "dpi");
    });
}

TEST_F(ClientWindowWinTest, ButtonsFollowTheSessionAndSendTheirCommands) {
    run_window([&](HWND window) {
        const std::vector<ShownControl> controls = shown_controls(window);
        ASSERT_EQ(controls.size(), 6u);
        const auto centre = [&](const RECT& r) {
            const RECT s = on_screen(window, r);
            return POINT{(s.left + s.right) / 2, (s.top + s.bottom) / 2};
        };
        const POINT send = centre(controls[4].rect);
        const POINT end = centre(controls[5].rect);
        // The status line's text and the send button's state, as shown now.
        const auto shown = [&] {
            const std::vector<ShownControl> now = shown_controls(window);
            return now.size() == 6 ? std::pair{now[3].text, now[4].enabled && now[5].enabled}
                                   : std::pair{std::string("(window gone)"), false};
        };

        // Without a session both buttons are disabled.
        probe::click_at(end.x, end.y);
        probe::click_at(send.x, send.y);
        EXPECT_TRUE(nothing_happens());
        EXPECT_EQ(recorded_.end_calls, 0);
        EXPECT_EQ(recorded_.dialogs, 0);

        // A status change from another thread shows up and enables both buttons.
        set_session(true, "Sess\u00e3o ativa com o t\u00e9cnico.");
        EXPECT_TRUE(probe::wait_until(
            [&] {
                return shown() == std::pair{std::string("Sess\u00e3o ativa com o t\u00e9cnico."), true};
            },
            10s))
            << shown().first;
        probe::request_screenshot("client_window_session");

        probe::click_at(end.x, end.y);
        EXPECT_TRUE(probe::wait_until([&] { return recorded_.end_calls == 1; }, 10s));
        probe::click_at(send.x, send.y);
        EXPECT_TRUE(probe::wait_until([&] { return recorded_.sent == 1; }, 10s));
        EXPECT_EQ(recorded_.dialogs, 1);

        // The session ended but the window has not been told yet: a click opens no dialog.
        shared_->session_active = false;
        probe::click_at(send.x + 10, send.y);
        EXPECT_TRUE(nothing_happens());
        EXPECT_EQ(recorded_.dialogs, 1);

        // Told: the status line and both buttons follow.
        set_session(false, "Sess\u00e3o encerrada.");
        EXPECT_TRUE(probe::wait_until(
            [&] {
                const std::vector<ShownControl> now = shown_controls(window);
                return now.size() == 6 && now[3].text == "Sess\u00e3o encerrada." && !now[4].enabled &&
                       !now[5].enabled;
            },
            10s))
            << shown().first;
    });
    // Gone with the window: a wake-up does nothing.
    wake_client_window();
}

// A status longer than the label's two lines is shown whole: the label grows by what its text
// needs, the buttons and the client area's bottom move down by as much, and a short status gives
// the room back.
TEST_F(ClientWindowWinTest, ALongStatusGrowsTheLabelAndTheWindow) {
    run_window([&](HWND window) {
        const auto client_height = [&] {
            RECT client{};
            ::GetClientRect(window, &client);
            return client.bottom - client.top;
        };
        const std::vector<ShownControl> before = shown_controls(window);
        ASSERT_EQ(before.size(), 6u);
        const LONG base_height = client_height();
        set_session(true,
                    "Sess\u00e3o encerrada pelo t\u00e9cnico. Arquivo n\u00e3o recebido: enorme3g.bin "
                    "(transfer\u00eancia interrompida: o disco ficou cheio antes do fim do arquivo). Arquivo "
                    "n\u00e3o recebido: relatorio-trimestral-final-revisado.pdf (transfer\u00eancia "
                    "interrompida)");
        EXPECT_TRUE(probe::wait_until([&] { return client_height() > base_height + 20; }, 10s));
        const std::vector<ShownControl> grown = shown_controls(window);
        ASSERT_EQ(grown.size(), 6u);
        const LONG extra = client_height() - base_height;
        EXPECT_EQ(grown[3].rect.bottom - grown[3].rect.top,
                  before[3].rect.bottom - before[3].rect.top + extra);
        for (int button : {4, 5}) EXPECT_EQ(grown[button].rect.top, before[button].rect.top + extra);
        EXPECT_EQ(grown[1].rect.top, before[1].rect.top);
        probe::request_screenshot("client_window_long_status");

        set_session(true, "Sess\u00e3o ativa.");
        EXPECT_TRUE(probe::wait_until([&] { return client_height() == base_height; }, 10s));
    });
}

TEST(ClientWindowHostWin, WakerOutlivesTheWindow) {
    auto host = platform::create_client_window_host({"Tarvo", "TarvoWakeProbe", 100, 80, 0xFFFFFF});
    ASSERT_NE(host, nullptr);
    int woken = 0;
    const std::function<void()> wake = host->make_waker([&] { ++woken; });
    wake();
    EXPECT_TRUE(probe::wait_until([&] { return woken == 1; }, 10s));
    host.reset();
    wake();  // the handle is gone: nothing is posted
    MSG message;
    EXPECT_FALSE(::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
}

}  // namespace
}  // namespace tarvo::client

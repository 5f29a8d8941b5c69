// The technician's real window as a Windows program (tarvo.exe under Wine, on an X display): it
// opens under its title and size, shows a client's card, starts a session by a click on the card,
// shows the client's screen under the toolbar, forwards typed keys and sends a file chosen in the
// system's file chooser, and carries clipboard text both ways. (A dropped file reaches the
// window only through Wine's X drag and drop, which a Windows program cannot start.)
// Screenshots of each step are kept as artefacts.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/free_tcp_port.hpp"
#include "support/test_jpeg.hpp"
#include "support/ws_test_client.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr wchar_t kTitle[] = L"Tarvo - Técnico";
constexpr int kLeftPanelWidth = 270;
constexpr int kToolbarHeight = 60;
// The toolkit's dark style: a button's fill.
constexpr std::array<int, 3> kButton{35, 69, 109};
constexpr std::array<int, 3> kClientScreen{30, 160, 60};
constexpr std::array<int, 3> kPanel{16, 16, 16};

// A build-machine path as Wine sees it (its Z: drive is the host's root).
std::wstring wine_path(const std::string& unix_path) {
    std::wstring out = L"Z:";
    for (char c : unix_path) out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    return out;
}

template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;  // top-down
    std::array<int, 3> rgb(int x, int y) const {
        const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
};

// The window's client area from the screen, as the person sees it.
Shot grab(HWND window) {
    Shot shot;
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    shot.width = client.right;
    shot.height = client.bottom;
    if (shot.width <= 0 || shot.height <= 0) return shot;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const auto* begin = static_cast<const std::uint8_t*>(bits);
    shot.bgra.assign(begin, begin + static_cast<std::size_t>(shot.width) * shot.height * 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

void save_bmp(const Shot& shot, const std::string& name) {
    const fs::path folder = wine_path(TARVO_ARTIFACTS_DIR);
    std::error_code error;
    fs::create_directories(folder, error);
    std::ofstream out(folder / (name + ".bmp"), std::ios::binary);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = shot.width;
    info.biHeight = -shot.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = static_cast<DWORD>(file.bfOffBits + shot.bgra.size());
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    out.write(reinterpret_cast<const char*>(shot.bgra.data()),
              static_cast<std::streamsize>(shot.bgra.size()));
}

bool close_to(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance = 10) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// The bounds of the pixels of `colour` inside the rectangle; nothing when there are none.
std::optional<RECT> colour_bounds(const Shot& shot, RECT area, const std::array<int, 3>& colour) {
    std::optional<RECT> found;
    for (int y = std::max(0L, area.top); y < std::min<long>(shot.height, area.bottom); ++y)
        for (int x = std::max(0L, area.left); x < std::min<long>(shot.width, area.right); ++x) {
            if (!close_to(shot.rgb(x, y), colour)) continue;
            if (!found) found = RECT{x, y, x + 1, y + 1};
            found->left = std::min<long>(found->left, x);
            found->top = std::min<long>(found->top, y);
            found->right = std::max<long>(found->right, x + 1);
            found->bottom = std::max<long>(found->bottom, y + 1);
        }
    return found;
}

void mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

// A click as a person makes it: the pointer moves there, presses and releases, and stays until
// the click is taken (bounded); the window reads the pointer once a frame, so a click that a slow
// frame missed is made again.
bool click_until(HWND window, int x, int y, const std::function<bool()>& taken) {
    POINT at{x, y};
    ClientToScreen(window, &at);
    for (int attempt = 0; attempt < 3; ++attempt) {
        SetCursorPos(at.x, at.y);
        if (!eventually(
                [&] {
                    POINT now{};
                    return GetCursorPos(&now) && now.x == at.x && now.y == at.y;
                },
                5s))
            return false;
        mouse(MOUSEEVENTF_LEFTDOWN);
        mouse(MOUSEEVENTF_LEFTUP);
        if (taken()) return true;
    }
    return false;
}

void key(WORD vk, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(input));
}

// Text typed as characters, as an input method would send them.
void type_text(const std::wstring& text) {
    for (wchar_t c : text) {
        for (DWORD flags : {DWORD{KEYEVENTF_UNICODE}, DWORD{KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = c;
            input.ki.dwFlags = flags;
            SendInput(1, &input, sizeof(input));
        }
        std::this_thread::sleep_for(10ms);
    }
}

// The right end of the toolbar's first row of buttons: the last button there, "Enviar arquivo".
std::optional<POINT> last_button_of_first_row(const Shot& shot) {
    int first = -1, last = -1, right = -1;
    for (int y = 0; y < std::min(shot.height, kToolbarHeight); ++y) {
        int row_right = -1;
        for (int x = kLeftPanelWidth; x < shot.width; ++x)
            if (close_to(shot.rgb(x, y), kButton)) row_right = x;
        if (row_right < 0) {
            if (first >= 0) break;
            continue;
        }
        if (first < 0) first = y;
        last = y;
        right = std::max(right, row_right);
    }
    if (first < 0) return std::nullopt;
    return POINT{right - 6, (first + last) / 2};
}

// Whether one of the dialog's edit fields (its file name) holds `text`, read across processes.
bool edit_shows(HWND dialog, const std::wstring& text) {
    struct Search {
        const std::wstring* text;
        bool found = false;
    } search{&text};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM context) {
            auto& search = *reinterpret_cast<Search*>(context);
            wchar_t name[16] = {};
            GetClassNameW(child, name, 16);
            if (std::wstring(name) != L"Edit") return TRUE;
            std::wstring shown(1024, L'\0');
            const LRESULT length = SendMessageW(child, WM_GETTEXT, static_cast<WPARAM>(shown.size()),
                                                reinterpret_cast<LPARAM>(shown.data()));
            shown.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
            search.found = shown == *search.text;
            return search.found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool set_clipboard(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto* out = static_cast<wchar_t*>(GlobalLock(memory));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
    GlobalUnlock(memory);
    const bool ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return ok;
}

std::wstring clipboard() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) text = p;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// The technician listens on a port free at its start: another test run on the machine may hold
// any fixed one.
class Technician {
public:
    Technician(const std::string& exe, const std::wstring& arguments) : port_(test::free_tcp_port()) {
        std::wstring command =
            L"\"" + wine_path(exe) + L"\" " + arguments + L" --porta " + std::to_wstring(port_);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &process_) != 0;
    }
    ~Technician() {
        if (!started_) return;
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    bool started() const { return started_; }
    std::uint16_t port() const { return port_; }
    // This process's visible window of the technician's title (another test's may be open too).
    bool find_window() {
        return eventually([&] {
            window = nullptr;
            for (HWND w = FindWindowW(nullptr, kTitle); w; w = FindWindowExW(nullptr, w, nullptr, kTitle)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == process_.dwProcessId && IsWindowVisible(w)) window = w;
            }
            return window != nullptr;
        });
    }
    bool exited(std::chrono::milliseconds limit) {
        return WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
    }
    DWORD exit_code() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }
    HWND window = nullptr;

private:
    std::uint16_t port_;
    bool started_ = false;
    PROCESS_INFORMATION process_{};
};

ClientMsg hello() {
    ClientMsg::Hello h;
    h.id = "123 456 789";
    h.hostname = "PC-ANA";
    h.username = "ana";
    h.monitors = {MonitorInfo{"tela", 0, 0, 640, 400, true}};
    return ClientMsg{h};
}

template <class T>
std::optional<T> receive_kind(test::WsTestClient& client, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        std::optional<TechMsg> message = client.receive_tech_msg(std::max(left, 1ms));
        if (!message) continue;
        if (const T* wanted = std::get_if<T>(&message->value)) return *wanted;
    }
    return std::nullopt;
}

// The role comes from the option or from the executable's name; either way the window opens.
struct StartCase {
    const char* exe;
    const wchar_t* arguments;
};

class TechWindowWine : public ::testing::TestWithParam<StartCase> {};

TEST_P(TechWindowWine, OpensWithTitleAndSizeAndClosesOnRequest) {
    Technician tech(GetParam().exe, GetParam().arguments);
    ASSERT_TRUE(tech.started());
    ASSERT_TRUE(tech.find_window());
    RECT client{};
    GetClientRect(tech.window, &client);
    EXPECT_GE(client.right, 800);
    EXPECT_GE(client.bottom, 500);
    const auto closed_at = std::chrono::steady_clock::now();
    PostMessageW(tech.window, WM_CLOSE, 0, 0);
    // Generous: Wine's tear-down of the process's GL context and threads varies widely.
    EXPECT_TRUE(tech.exited(90s));
    std::printf("exit took %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - closed_at)
                                           .count()));
}

INSTANTIATE_TEST_SUITE_P(Start, TechWindowWine,
                         ::testing::Values(StartCase{TARVO_EXE, L"--nome x --tecnico"},
                                           StartCase{TARVO_TECNICO_EXE, L""}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return info.index == 0 ? std::string("ByOption") : std::string("ByFileName");
                         });

// A font file that is no font (empty, or 50 kB of noise) where the system's faces are looked up:
// the window passes it over for the next choice, draws, and ends normally when closed.
struct BadFontCase {
    const char* label;
    const wchar_t* file;
    std::size_t size;
};

class BadFontWine : public ::testing::TestWithParam<BadFontCase> {};

// A file in the system's Fonts folder for the test's length; what was there before comes back.
class FontFolderFile {
public:
    FontFolderFile(const wchar_t* name, std::size_t size) {
        wchar_t windows[MAX_PATH] = {};
        GetWindowsDirectoryW(windows, MAX_PATH);
        path_ = fs::path(windows) / L"Fonts" / name;
        std::error_code error;
        if (fs::exists(path_, error)) {
            saved_ = path_;
            saved_ += L".tarvo-saved";
            fs::rename(path_, saved_, error);
        }
        std::ofstream out(path_, std::ios::binary);
        std::uint32_t noise = 27;
        for (std::size_t i = 0; i < size; ++i) {
            noise = noise * 1664525u + 1013904223u;
            out.put(static_cast<char>(noise >> 24));
        }
    }
    ~FontFolderFile() {
        std::error_code error;
        fs::remove(path_, error);
        if (!saved_.empty()) fs::rename(saved_, path_, error);
    }
    FontFolderFile(const FontFolderFile&) = delete;
    FontFolderFile& operator=(const FontFolderFile&) = delete;

private:
    fs::path path_;
    fs::path saved_;
};

bool has_text_pixels(const Shot& shot) {
    for (int y = 0; y < shot.height; y += 2)
        for (int x = 0; x < shot.width; ++x) {
            const auto rgb = shot.rgb(x, y);
            if (rgb[0] > 200 && rgb[1] > 200 && rgb[2] > 200) return true;
        }
    return false;
}

TEST_P(BadFontWine, IsPassedOverAndTheWindowDraws) {
    const BadFontCase& c = GetParam();
    FontFolderFile bad(c.file, c.size);
    Technician tech(TARVO_EXE, L"--tecnico");
    ASSERT_TRUE(tech.started());
    ASSERT_TRUE(tech.find_window()) << "no window (exit code " << tech.exit_code() << ")";
    // Whole on the display, in front, as the session test shows it.
    SetWindowPos(tech.window, HWND_TOP, 0, 0, 1200, 760, SWP_SHOWWINDOW);
    SetForegroundWindow(tech.window);
    const bool drew = eventually([&] { return has_text_pixels(grab(tech.window)); });
    save_bmp(grab(tech.window), std::string("tech-bad-font-") + c.label);
    ASSERT_TRUE(drew) << "the window drew no text (exit code " << tech.exit_code() << ")";
    PostMessageW(tech.window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(tech.exited(90s));
    EXPECT_EQ(tech.exit_code(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, BadFontWine,
                         ::testing::Values(BadFontCase{"EmptyText", L"segoeui.ttf", 0},
                                           BadFontCase{"RandomText", L"segoeui.ttf", 50'000},
                                           BadFontCase{"EmptySymbols", L"seguisym.ttf", 0},
                                           BadFontCase{"RandomSymbols", L"seguisym.ttf", 50'000}),
                         [](const ::testing::TestParamInfo<BadFontCase>& info) {
                             return std::string(info.param.label);
                         });

// Rows [top, bottom) of the first run of rows, from `from` down, that hold text pixels between
// x = left and x = right; nothing when there is none.
std::optional<std::pair<int, int>> text_band(const Shot& shot, int left, int right, int from) {
    const auto has_text = [&](int y) {
        for (int x = std::max(left, 0); x < std::min(right, shot.width); ++x) {
            const auto rgb = shot.rgb(x, y);
            if (rgb[0] > 200 && rgb[1] > 200 && rgb[2] > 200) return true;
        }
        return false;
    };
    int y = std::max(from, 0);
    while (y < shot.height && !has_text(y)) ++y;
    if (y >= shot.height) return std::nullopt;
    const int top = y;
    while (y < shot.height && has_text(y)) ++y;
    return std::pair{top, y};
}

// The window follows the system's DPI: the runner sets it (96, 144, 192) and names it in
// TARVO_TEST_DPI. The heading "Tarvo" (no descenders: its rows are its capitals' height), the
// line under it and the left panel's width grow by DPI / 96 from their 96-DPI sizes.
TEST(TechWindowWineDpi, TextAndLayoutFollowTheSystemDpi) {
    const char* wanted = std::getenv("TARVO_TEST_DPI");
    const int dpi = wanted != nullptr ? std::atoi(wanted) : 96;
    const double scale = dpi / 96.0;
    // At 96 DPI with the toolkit's own font (Wine has no Segoe faces): the heading's capitals are 8
    // rows tall, the next line's text starts 16 rows below the heading's top; the left panel is 270
    // wide.
    constexpr int kHeadingRows = 8;
    constexpr int kNextLineGap = 16;
    Technician tech(TARVO_EXE, L"--tecnico --nome Orvel");
    ASSERT_TRUE(tech.find_window());
    // Whole on the display (the runner gives the grown window a display it fits on).
    SetWindowPos(tech.window, HWND_TOP, 0, 0, static_cast<int>(1000 * scale), static_cast<int>(700 * scale),
                 SWP_SHOWWINDOW);
    SetForegroundWindow(tech.window);
    const int panel = static_cast<int>(kLeftPanelWidth * scale);
    std::optional<std::pair<int, int>> heading;
    std::optional<std::pair<int, int>> next_line;
    Shot shot;
    const bool drew = eventually([&] {
        shot = grab(tech.window);
        heading = text_band(shot, 0, panel, 0);
        next_line = heading ? text_band(shot, 0, panel, heading->second) : std::nullopt;
        return next_line.has_value();
    });
    save_bmp(shot, "tech-dpi-" + std::to_string(dpi));
    ASSERT_TRUE(drew) << "no text in the left panel";
    const int heading_rows = heading->second - heading->first;
    const int gap = next_line->first - heading->first;
    std::printf("%d DPI: window %dx%d, heading %d rows, next line %d rows below it\n", dpi, shot.width,
                shot.height, heading_rows, gap);
    EXPECT_NEAR(heading_rows, kHeadingRows * scale, 1.0 + scale);
    EXPECT_NEAR(gap, kNextLineGap * scale, 1.0 + 2.0 * scale);
    // The line between the left panel and the rest, low in the window where no text is.
    const int y = shot.height * 3 / 4;
    int border = 1;
    while (border < shot.width && close_to(shot.rgb(border, y), shot.rgb(1, y), 30)) ++border;
    std::printf("%d DPI: left panel's edge at x = %d\n", dpi, border);
    EXPECT_NEAR(border, kLeftPanelWidth * scale, 2.0 + scale);
}

TEST(TechWindowWineSession, CardSessionScreenKeysChosenFileAndClipboard) {
    Technician tech(TARVO_EXE, L"--tecnico --nome Orvel");
    ASSERT_TRUE(tech.find_window());
    // Whole on a small display: the window's first size may be larger than the screen.
    SetWindowPos(tech.window, HWND_TOP, 0, 0, 1200, 760, SWP_SHOWWINDOW);
    SetForegroundWindow(tech.window);
    // Drawn at its new size: the panel's dark fill down to the bottom-left corner.
    EXPECT_TRUE(eventually([&] {
        const Shot shot = grab(tech.window);
        return shot.width > 0 && shot.height > 700 && close_to(shot.rgb(4, shot.height - 4), kPanel, 4);
    })) << "the window was not drawn at its new size";
    save_bmp(grab(tech.window), "tech-1-empty");

    test::WsTestClient client(tech.port());
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(client.send_client_msg(hello()));

    // The card's "Conectar" button appears in the left panel.
    std::optional<RECT> button;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = grab(tech.window);
        button = colour_bounds(shot, RECT{0, 0, kLeftPanelWidth, shot.height}, kButton);
        return button.has_value();
    })) << "no card button";
    save_bmp(grab(tech.window), "tech-2-card");

    std::optional<TechMsg::RequestSession> request;
    ASSERT_TRUE(click_until(
        tech.window, (button->left + button->right) / 2, (button->top + button->bottom) / 2,
        [&] { return (request = receive_kind<TechMsg::RequestSession>(client, 5s)).has_value(); }))
        << "the card's button did not ask for a session";
    EXPECT_EQ(request->name, "Orvel");

    ASSERT_TRUE(client.send_client_msg(ClientMsg{ClientMsg::SessionAnswer{true}}));
    ClientMsg::Frame frame;
    frame.seq = 1;
    frame.width = 640;
    frame.height = 400;
    frame.tiles.push_back(Tile{0, 0, 640, 400,
                               test::solid_jpeg(640, 400,
                                                Rgba{static_cast<std::uint8_t>(kClientScreen[0]),
                                                     static_cast<std::uint8_t>(kClientScreen[1]),
                                                     static_cast<std::uint8_t>(kClientScreen[2]), 255})});
    ASSERT_TRUE(client.send_client_msg(ClientMsg{frame}));

    // The client's screen shows right of the left panel, under the toolbar, whose buttons show too.
    std::optional<RECT> screen;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = grab(tech.window);
        screen = colour_bounds(shot, RECT{kLeftPanelWidth, 0, shot.width, shot.height}, kClientScreen);
        return screen && screen->right - screen->left > 200;
    })) << "the client's screen does not show";
    const Shot session = grab(tech.window);
    save_bmp(session, "tech-3-session");
    EXPECT_GE(screen->top, kToolbarHeight / 2);
    EXPECT_TRUE(colour_bounds(session, RECT{kLeftPanelWidth, 0, session.width, kToolbarHeight}, kButton))
        << "no toolbar buttons";

    // Typing over the screen view reaches the client as keys.
    const int cx = (screen->left + screen->right) / 2;
    const int cy = (screen->top + screen->bottom) / 2;
    // The click itself reaches the client: the view has taken it and has the keyboard.
    ASSERT_TRUE(click_until(tech.window, cx, cy, [&] {
        const auto button = receive_kind<TechMsg::MouseButton>(client, 5s);
        return button && !button->down;
    })) << "the click on the screen view did not reach the client";
    // The key is held until the client has it, then released.
    key(VK_F5, true);
    const auto typed = receive_kind<TechMsg::Key>(client);
    key(VK_F5, false);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->vk, VK_F5);
    EXPECT_TRUE(typed->down);

    // "Enviar arquivo" opens the system's file chooser; the chosen file is offered to the client.
    const fs::path file = fs::temp_directory_path() / L"tarvo-wine-envio.txt";
    std::ofstream(file, std::ios::binary) << "conteúdo";
    const std::optional<POINT> send_button = last_button_of_first_row(grab(tech.window));
    ASSERT_TRUE(send_button);
    HWND chooser = nullptr;
    ASSERT_TRUE(click_until(tech.window, send_button->x, send_button->y, [&] {
        return eventually(
            [&] {
                chooser = FindWindowW(nullptr, L"Arquivos para enviar ao cliente");
                return chooser != nullptr && IsWindowVisible(chooser);
            },
            10s);
    })) << "no file chooser";
    SetForegroundWindow(chooser);
    ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == chooser; }, 10s))
        << "the chooser has no focus";
    type_text(file.wstring());
    // Return once the name is in the field: keys typed ahead of a field still being made are lost.
    EXPECT_TRUE(eventually([&] { return edit_shows(chooser, file.wstring()); }, 10s))
        << "the typed name did not show in the chooser";
    key(VK_RETURN, true);
    key(VK_RETURN, false);
    const auto start = receive_kind<FileStart>(client);
    ASSERT_TRUE(start) << "the chosen file was not sent";
    EXPECT_EQ(start->name, "tarvo-wine-envio.txt");
    EXPECT_EQ(start->size, std::string("conteúdo").size());
    std::error_code error;
    fs::remove(file, error);

    // Clipboard text travels both ways: the client's lands on this system's clipboard, and a copy
    // made here reaches the client.
    ASSERT_TRUE(client.send_client_msg(ClientMsg{ClientMsg::Clipboard{"do cliente ção"}}));
    EXPECT_TRUE(eventually([] { return clipboard() == L"do cliente ção"; }, 10s));
    ASSERT_TRUE(set_clipboard(L"do técnico ✓"));
    const auto copied = receive_kind<TechMsg::Clipboard>(client);
    ASSERT_TRUE(copied) << "the technician's clipboard did not reach the client";
    EXPECT_EQ(copied->text, "do técnico ✓");
}

}  // namespace
}  // namespace tarvo

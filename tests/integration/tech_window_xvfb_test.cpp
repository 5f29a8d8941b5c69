// The real technician window on a virtual display with Mesa's software OpenGL: it opens with its
// title and size, lists clients, shows a client's screen, forwards a click and sends a chosen file.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "codec.hpp"
#include "platform/linux/x_connect.hpp"
#include "support/client_window_driver.hpp"
#include "support/headless_gui.hpp"
#include "support/tech_window_driver.hpp"
#include "support/test_folders.hpp"
#include "support/wait.hpp"
#include "support/x_probe.hpp"
#include "support/xvfb.hpp"
#include "tech/app/tech_app.hpp"
#include "tech/app/tech_window.hpp"
#include "tech/client_queue.hpp"
#include "virtual_keys.hpp"

// Mesa's software GL keeps allocations past exit whose stacks end inside the driver, where no
// suppression can name them; leaks of the window's own code show in the headless tests.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace tarvo::tech {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The four quadrants of the client's test screen.
constexpr test::Rgb kTopLeft{200, 30, 30};
constexpr test::Rgb kTopRight{30, 160, 60};
constexpr test::Rgb kBottomLeft{40, 60, 200};
constexpr test::Rgb kBottomRight{220, 200, 40};
// The toolkit's dark style: a panel's fill.
constexpr test::Rgb kPanel{16, 16, 16};

std::vector<std::uint8_t> quadrant_image(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const test::Rgb& c =
                y < h / 2 ? (x < w / 2 ? kTopLeft : kTopRight) : (x < w / 2 ? kBottomLeft : kBottomRight);
            std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    return rgba;
}

// Drops `file` on the window at root position (x, y) the way a file manager does (XDND version 5).
bool drop_file(const std::string& display, unsigned long target, int x, int y, const fs::path& file) {
    Display* dpy = platform::x11::open_display(display.c_str());
    if (!dpy) return false;
    const Window root = DefaultRootWindow(dpy);
    const Window source = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    auto atom = [&](const char* name) { return XInternAtom(dpy, name, False); };
    const Atom selection = atom("XdndSelection");
    const Atom uri_list = atom("text/uri-list");
    XSetSelectionOwner(dpy, selection, source, CurrentTime);

    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(dpy, target, False, NoEventMask, &e);
        XFlush(dpy);
    };
    send("XdndEnter", 5L << 24, static_cast<long>(uri_list), 0, 0);
    send("XdndPosition", 0, (static_cast<long>(x) << 16) | y, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
    send("XdndDrop", 0, CurrentTime, 0, 0);

    const std::string uris = "file://" + file.string() + "\r\n";
    bool served = false;
    bool finished = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        if (!XPending(dpy)) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& request = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            if (request.target == uri_list) {
                XChangeProperty(dpy, request.requestor, request.property, uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uris.data()),
                                static_cast<int>(uris.size()));
                reply.xselection.property = request.property;
                served = true;
            }
            XSendEvent(dpy, request.requestor, False, NoEventMask, &reply);
            XFlush(dpy);
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
            finished = true;
        }
    }
    XDestroyWindow(dpy, source);
    XCloseDisplay(dpy);
    return served;
}

class TechWindowXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok());
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        runner = std::thread([this] { io.run(); });
    }
    void TearDown() override {
        work.reset();
        io.stop();
        runner.join();
    }

    void add_client(std::uint64_t id, const std::string& attendance, const std::string& host) {
        ClientQueue queue = make_client_queue(io.get_executor());
        ClientEntry entry;
        entry.attendance_id = attendance;
        entry.hostname = host;
        entry.username = "maria";
        entry.monitors = {MonitorInfo{"screen", 0, 0, 800, 600, true}};
        entry.queue_tx = queue.sender;
        {
            std::scoped_lock lock(state->mutex);
            state->clients[id] = std::move(entry);
        }
        receivers[id] = std::move(queue.receiver);
        wake_ui(*state);
    }

    void show_session(std::uint64_t id) {
        {
            std::scoped_lock lock(state->mutex);
            ClientEntry& entry = state->clients.at(id);
            entry.session_status = SessionStatus::Active;
            entry.framebuffer = quadrant_image(800, 600);
            entry.frame_width = 800;
            entry.frame_height = 600;
            entry.frame_version = frame_version_counter.fetch_add(1);
            state->active_client = id;
        }
        wake_ui(*state);
    }

    // Where the window will put a control: the same layout in a headless frame with the same fonts.
    std::optional<test::PixelRect> control_in_window(const std::string& label) {
        test::HeadlessGui gui(1360, 860, true);
        auto scratch = std::make_shared<TechState>();
        {
            std::scoped_lock lock(state->mutex);
            scratch->active_client = state->active_client;
            for (const auto& [id, entry] : state->clients) scratch->clients[id] = entry;
        }
        auto app = create_tech_app(gui, "Ana", scratch, 17070);
        for (int i = 0; i < 3; ++i) gui.frame(*app);
        const auto c = gui.control(label);
        if (!c) return std::nullopt;
        return test::PixelRect{static_cast<int>(c->min.x), static_cast<int>(c->min.y),
                               static_cast<int>(c->max.x - c->min.x), static_cast<int>(c->max.y - c->min.y)};
    }

    std::vector<TechMsg> drain(std::uint64_t id) {
        std::vector<TechMsg> out;
        while (auto bytes = receivers.at(id)->try_receive())
            if (auto msg = decode_tech_msg(*bytes); msg.ok()) out.push_back(std::move(*msg));
        return out;
    }

    void screenshot(const std::string& name) {
        test::grab_screen(xvfb.display()).save_png(test::artifacts_dir("tech_window") / (name + ".png"));
    }

    test::Xvfb xvfb{test::XvfbOptions{.width = 1600, .height = 1000, .depth = 24, .fbdir = {}}};
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::thread runner;
    TechStatePtr state = std::make_shared<TechState>();
    std::map<std::uint64_t, std::unique_ptr<ClientQueueReceiver>> receivers;
};

TEST_F(TechWindowXvfb, OpensListsClientsShowsTheScreenAndForwardsInput) {
    const std::string display = xvfb.display();
    std::optional<test::XWindowInfo> window;
    std::optional<test::PixelRect> image;
    std::vector<TechMsg> after_click;
    bool updated = false;

    std::thread driver([&] {
        window = test::wait_for_window(display, test::viewable(test::with_name("Tarvo - Técnico")), 20s);
        if (!window) return;
        test::TechWindowDriver tech(display, *window);
        // Drawn: the left panel's dark fill reaches its bottom corner.
        test::wait_until(
            [&] {
                const auto shot = tech.grab();
                return !shot.empty() && shot.at(1, shot.height - 2) == kPanel;
            },
            10s);
        screenshot("1_no_clients");

        add_client(1, "123 456 789", "ESCRITORIO");
        add_client(2, "987 654 321", "NOTEBOOK");
        test::wait_until([&] { return tech.card_buttons().size() == 2; }, 10s);
        screenshot("2_two_clients");

        show_session(1);
        // Where two looks in a row agree: the first frames of a session still settle the layout.
        test::wait_until(
            [&] {
                const auto seen = test::colour_bounds(tech.grab(), kTopLeft, 4);
                const bool settled = seen && image && *seen == *image;
                image = seen;
                return settled;
            },
            10s);
        screenshot("3_session");
        drain(1);
        if (image) {
            // The top-left quadrant's bottom-right corner is the frame's centre.
            tech.click(image->x + image->width - 1, image->y + image->height - 1);
            test::wait_until(
                [&] {
                    for (auto& m : drain(1)) after_click.push_back(std::move(m));
                    return !after_click.empty() &&
                           std::holds_alternative<TechMsg::MouseButton>(after_click.back().value) &&
                           !std::get<TechMsg::MouseButton>(after_click.back().value).down;
                },
                10s);
            // A new image of the same size replaces the texture's pixels.
            {
                std::scoped_lock lock(state->mutex);
                ClientEntry& entry = state->clients.at(1);
                for (std::size_t i = 0; i < entry.framebuffer->size(); i += 4)
                    (*entry.framebuffer)[i + 2] = 255;
                entry.frame_version = frame_version_counter.fetch_add(1);
            }
            wake_ui(*state);
            updated = test::wait_until(
                [&] {
                    return test::colour_bounds(test::grab_screen(display), {200, 30, 255}, 4).has_value();
                },
                10s);
        }
        test::request_close(display, window->id);
    });
    run_tech_window("Ana", state, 17070);
    driver.join();

    ASSERT_TRUE(window);
    EXPECT_TRUE(updated) << "a newer image of the same size did not show";
    EXPECT_EQ(window->res_class, "Tarvo - Técnico");
    EXPECT_EQ(window->rect.width, 1360);
    EXPECT_EQ(window->rect.height, 860);
    ASSERT_TRUE(image) << "the client's screen never showed";
    // 800 x 600 fits the panel: shown unscaled.
    EXPECT_NEAR(image->width, 400, 2);
    EXPECT_NEAR(image->height, 300, 2);
    // The pointer's own moves, then at the press a move to the pressed pixel, down and up.
    ASSERT_GE(after_click.size(), 3u);
    const std::size_t n = after_click.size();
    const auto* move = std::get_if<TechMsg::MouseMove>(&after_click[n - 3].value);
    ASSERT_TRUE(move);
    EXPECT_NEAR(move->x, 399, 1);  // the image may sit on half a pixel
    EXPECT_NEAR(move->y, 299, 1);
    EXPECT_EQ(after_click[n - 2], (TechMsg{TechMsg::MouseButton{MouseButton::Left, true}}));
    EXPECT_EQ(after_click[n - 1], (TechMsg{TechMsg::MouseButton{MouseButton::Left, false}}));
}

TEST_F(TechWindowXvfb, FileChosenInTheDialogReachesTheClient) {
    const std::string display = xvfb.display();
    const fs::path folder = test::artifacts_dir("tech_window") / "to_send";
    fs::create_directories(folder);
    const fs::path file = folder / "relatório.txt";
    std::ofstream(file) << "conteúdo do arquivo";

    add_client(1, "123 456 789", "ESCRITORIO");
    show_session(1);

    std::vector<TechMsg> messages;
    std::optional<test::XWindowInfo> window;
    std::optional<test::XWindowInfo> dialog;
    bool chosen = false;
    std::thread driver([&] {
        window = test::wait_for_window(display, test::viewable(test::with_name("Tarvo - Técnico")), 20s);
        if (!window) return;
        test::TechWindowDriver tech(display, *window);
        dialog = tech.open_file_chooser();
        if (dialog) {
            chosen = test::choose_file_in_dialog(display, dialog->name, file);
            test::wait_until(
                [&] {
                    for (auto& m : drain(1)) {
                        const bool file_message = std::holds_alternative<TechMsg::FileStart>(m.value) ||
                                                  std::holds_alternative<TechMsg::FileChunk>(m.value) ||
                                                  std::holds_alternative<TechMsg::FileEnd>(m.value);
                        if (file_message)
                            messages.push_back(std::move(m));  // pointer moves are forwarded too
                    }
                    return !messages.empty() &&
                           std::holds_alternative<TechMsg::FileEnd>(messages.back().value);
                },
                20s);
            screenshot("4_file_sent");
        }
        test::request_close(display, window->id);
    });
    run_tech_window("Ana", state, 17070);
    driver.join();

    ASSERT_TRUE(window);
    ASSERT_TRUE(dialog) << "the file dialog never opened";
    ASSERT_TRUE(chosen) << "the file dialog took no file";
    ASSERT_EQ(messages.size(), 3u);
    const auto& start = std::get<TechMsg::FileStart>(messages[0].value);
    EXPECT_EQ(start.name, "relatório.txt");
    const auto& chunk = std::get<TechMsg::FileChunk>(messages[1].value);
    EXPECT_EQ(std::string(chunk.data.begin(), chunk.data.end()), "conteúdo do arquivo");
    EXPECT_TRUE(test::wait_until(
        [&] {
            std::scoped_lock lock(state->mutex);
            return !state->log_lines.empty() && state->log_lines.back() == "Arquivo enviado: relatório.txt";
        },
        5s));
}

TEST_F(TechWindowXvfb, FileDroppedOnTheScreenReachesTheClient) {
    const std::string display = xvfb.display();
    const fs::path folder = test::artifacts_dir("tech_window") / "to_drop";
    fs::create_directories(folder);
    const fs::path file = folder / "arrastado.txt";
    std::ofstream(file) << "solto na tela";

    add_client(1, "123 456 789", "ESCRITORIO");
    show_session(1);
    const std::optional<test::PixelRect> screen = control_in_window("##tarvo_screen");
    ASSERT_TRUE(screen);

    std::vector<TechMsg> messages;
    std::optional<test::XWindowInfo> window;
    bool served = false;
    std::thread driver([&] {
        window = test::wait_for_window(display, test::viewable(test::with_name("Tarvo - Técnico")), 20s);
        if (!window) return;
        // A drop is offered once the window says it takes them.
        if (!test::wait_until([&] { return test::has_property(display, window->id, "XdndAware"); }, 10s))
            return;
        served = drop_file(display, window->id, window->rect.x + screen->x + screen->width / 2,
                           window->rect.y + screen->y + screen->height / 2, file);
        test::wait_until(
            [&] {
                for (auto& m : drain(1))
                    if (std::holds_alternative<TechMsg::FileStart>(m.value) ||
                        std::holds_alternative<TechMsg::FileChunk>(m.value) ||
                        std::holds_alternative<TechMsg::FileEnd>(m.value))
                        messages.push_back(std::move(m));
                return !messages.empty() && std::holds_alternative<TechMsg::FileEnd>(messages.back().value);
            },
            10s);
        test::request_close(display, window->id);
    });
    run_tech_window("Ana", state, 17070);
    driver.join();

    ASSERT_TRUE(window);
    EXPECT_TRUE(served) << "the window never asked for the dropped file list";
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(std::get<TechMsg::FileStart>(messages[0].value).name, "arrastado.txt");
    const auto& chunk = std::get<TechMsg::FileChunk>(messages[1].value);
    EXPECT_EQ(std::string(chunk.data.begin(), chunk.data.end()), "solto na tela");
}

TEST_F(TechWindowXvfb, PenStrokeIsDrawnAndSent) {
    const std::string display = xvfb.display();
    add_client(1, "123 456 789", "ESCRITORIO");
    show_session(1);
    const std::optional<test::PixelRect> screen = control_in_window("##tarvo_screen");
    ASSERT_TRUE(screen);

    std::vector<TechMsg> draws;
    std::optional<test::XWindowInfo> window;
    int red_in_green = 0;
    std::thread driver([&] {
        window = test::wait_for_window(display, test::viewable(test::with_name("Tarvo - Técnico")), 20s);
        if (!window) return;
        test::TechWindowDriver tech(display, *window);
        if (!tech.choose_tool(1)) return;
        // Across the green top-right quadrant, in the pen's red.
        const int y = screen->y + screen->height / 4;
        tech.drag(screen->x + screen->width * 6 / 10, y, screen->x + screen->width * 9 / 10, y);
        test::wait_until(
            [&] {
                for (auto& m : drain(1))
                    if (std::holds_alternative<TechMsg::Draw>(m.value)) draws.push_back(std::move(m));
                return !draws.empty() && std::get<TechMsg::Draw>(draws.back().value).shape.done;
            },
            10s);
        const test::PixelRect green{screen->x + screen->width / 2, screen->y, screen->width / 2,
                                    screen->height / 2};
        test::wait_until(
            [&] {
                red_in_green = test::count_colour(tech.grab(), green, {235, 40, 40}, 40);
                return red_in_green > 100;
            },
            10s);
        screenshot("5_pen_stroke");
        test::request_close(display, window->id);
    });
    run_tech_window("Ana", state, 17070);
    driver.join();

    ASSERT_TRUE(window);
    ASSERT_GE(draws.size(), 2u);
    const Shape& last = std::get<TechMsg::Draw>(draws.back().value).shape;
    EXPECT_TRUE(last.done);
    EXPECT_EQ(last.kind, ShapeKind::Pen);
    EXPECT_NEAR(last.points.front()[0], 0.6f, 0.02f);
    EXPECT_NEAR(last.points.back()[0], 0.9f, 0.02f);
    EXPECT_NEAR(last.points.back()[1], 0.25f, 0.02f);
    EXPECT_GT(red_in_green, 100) << "the stroke is not on screen";
}

// Chords typed on the technician's keyboard under three layouts, and the exact keys and texts
// that reach the client.
class TechWindowLayouts : public TechWindowXvfb, public ::testing::WithParamInterface<std::string> {};

using Messages = std::vector<TechMsg>;
TechMsg key(std::uint16_t code, bool down) {
    return TechMsg{TechMsg::Key{code, down}};
}
TechMsg text(std::string t) {
    return TechMsg{TechMsg::Text{std::move(t)}};
}
Messages tap(std::uint16_t code) {
    return {key(code, true), key(code, false)};
}
// `inner` with a modifier pressed around it.
Messages around(std::uint16_t modifier, Messages inner) {
    inner.insert(inner.begin(), key(modifier, true));
    inner.push_back(key(modifier, false));
    return inner;
}

std::string describe(const Messages& messages) {
    std::string out;
    for (const TechMsg& m : messages) {
        if (const auto* k = std::get_if<TechMsg::Key>(&m.value))
            out += fmt::format("Key{{0x{:02X},{}}} ", k->vk, k->down ? "down" : "up");
        else if (const auto* t = std::get_if<TechMsg::Text>(&m.value))
            out += fmt::format("Text{{\"{}\"}} ", t->text);
    }
    return out;
}

struct Chord {
    std::string what;
    // xdotool steps, each followed by a marker key: "down K", "up K" or "key K" (K a keysym name
    // or an X keycode number).
    std::vector<std::string> steps;
    std::map<std::string, Messages> expected;  // by layout; a layout missing here skips the chord
};

std::vector<Chord> chords() {
    const std::uint16_t shift = vk::shift, ctrl = vk::control, alt = vk::menu;
    const auto letter = [](char c) { return static_cast<std::uint16_t>(vk::letter_a + (c - 'a')); };
    const auto all = [](Messages m) {
        return std::map<std::string, Messages>{{"us", m}, {"fr", m}, {"de", m}};
    };
    // The copy command sends C down and up; the C key's own release then has no down to match.
    const Messages ctrl_c = {key(ctrl, true), key(letter('c'), true), key(letter('c'), false),
                             key(ctrl, false)};
    return {
        {"Ctrl+A by the layout's A", {"down ctrl", "key a", "up ctrl"}, all(around(ctrl, tap(letter('a'))))},
        {"Ctrl+Z by the layout's Z", {"down ctrl", "key z", "up ctrl"}, all(around(ctrl, tap(letter('z'))))},
        {"Ctrl+Y by the layout's Y", {"down ctrl", "key y", "up ctrl"}, all(around(ctrl, tap(letter('y'))))},
        {"Ctrl+C is the copy command", {"down ctrl", "key c", "up ctrl"}, all(ctrl_c)},
        {"Shift+Insert is its own key",
         {"down shift", "key Insert", "up shift"},
         all(around(shift, tap(vk::insert)))},
        {"Shift+Delete is its own key",
         {"down shift", "key Delete", "up shift"},
         all(around(shift, tap(vk::del)))},
        {"Ctrl+Insert is its own key",
         {"down ctrl", "key Insert", "up ctrl"},
         all(around(ctrl, tap(vk::insert)))},
        {"Alt+F reaches the client", {"down alt", "key f", "up alt"}, all(around(alt, tap(letter('f'))))},
        // The letter's release comes after the modifier's and still reaches the client.
        {"Ctrl let go before the letter",
         {"down ctrl", "down j", "up ctrl", "up j"},
         all({key(ctrl, true), key(letter('j'), true), key(ctrl, false), key(letter('j'), false)})},
        {"Alt let go before the letter",
         {"down alt", "down e", "up alt", "up e"},
         all({key(alt, true), key(letter('e'), true), key(alt, false), key(letter('e'), false)})},
        {"a plain letter is text", {"key q"}, all({text("q")})},
        {"Ctrl+comma by the layout's comma",
         {"down ctrl", "key comma", "up ctrl"},
         all(around(ctrl, tap(vk::oem_comma)))},
        {"Ctrl+semicolon",
         {"down ctrl", "key semicolon", "up ctrl"},
         {{"us", around(ctrl, tap(vk::oem_1))}, {"fr", around(ctrl, tap(vk::oem_1))}}},
        {"Ctrl+minus: the digit row keeps its digits",
         {"down ctrl", "key minus", "up ctrl"},
         {{"us", around(ctrl, tap(vk::oem_minus))},
          {"fr", around(ctrl, tap(vk::digit_0 + 6))},
          {"de", around(ctrl, tap(vk::oem_minus))}}},
        {"Ctrl+plus on its own key",
         {"down ctrl", "key plus", "up ctrl"},
         {{"de", around(ctrl, tap(vk::oem_plus))}}},
        {"Ctrl+a layout's own letter sends no key",
         {"down ctrl", "key ugrave", "up ctrl"},
         {{"fr", {key(ctrl, true), key(ctrl, false)}}}},
        {"Ctrl+ö sends no key",
         {"down ctrl", "key odiaeresis", "up ctrl"},
         {{"de", {key(ctrl, true), key(ctrl, false)}}}},
        // Keycode 108 is the right Alt key: AltGr on fr and de, where it picks the character only.
        {"right Alt",
         {"down 108", "key q", "up 108"},
         {{"us", around(alt, tap(letter('q')))}, {"de", {text("@")}}}},
        {"AltGr+à", {"down 108", "key agrave", "up 108"}, {{"fr", {text("@")}}}},
        {"keypad with NumLock off: navigation",
         {"key KP_Home", "key KP_Up", "key KP_Next", "key KP_Left", "key KP_Insert", "key KP_Delete"},
         all({key(vk::home, true), key(vk::home, false), key(vk::up, true), key(vk::up, false),
              key(vk::next, true), key(vk::next, false), key(vk::left, true), key(vk::left, false),
              key(vk::insert, true), key(vk::insert, false), key(vk::del, true), key(vk::del, false)})},
        {"keypad with NumLock on: digits",
         {"key Num_Lock", "key KP_Home", "key KP_Down", "key Num_Lock"},
         all({text("7"), text("2")})},
    };
}

TEST_P(TechWindowLayouts, ChordsReachTheClientAsTheLayoutsKeys) {
    const std::string layout = GetParam();
    const std::string display = xvfb.display();
    ASSERT_EQ(xvfb.run("setxkbmap " + layout), 0) << "setxkbmap " << layout;
    add_client(1, "123 456 789", "ESCRITORIO");
    show_session(1);

    const std::vector<Chord> table = chords();
    std::map<std::string, Messages> seen;
    std::optional<test::XWindowInfo> window;
    bool image = false;
    bool responsive = true;  // every marker arrived: a window that stops answering ends the table
    std::thread driver([&] {
        window = test::wait_for_window(display, test::viewable(test::with_name("Tarvo - Técnico")), 20s);
        if (!window) return;
        image = test::wait_until(
            [&] { return test::colour_bounds(test::grab_screen(display), kTopLeft, 4).has_value(); }, 10s);
        if (image && test::focus_window(display, window->id)) {
            // A marker key after every step: what the step sent has arrived once the marker's
            // release has, whichever frames the events fell into.
            const TechMsg marker_up = key(vk::f1 + 8, false);
            for (const Chord& chord : table) {
                if (!responsive) break;
                if (!chord.expected.contains(layout)) continue;
                drain(1);
                Messages got;
                for (const std::string& step : chord.steps) {
                    const auto space = step.find(' ');
                    const std::string verb = step.substr(0, space);
                    const std::string what = step.substr(space + 1);
                    const std::string action = verb == "down" ? "keydown" : verb == "up" ? "keyup" : "key";
                    bool marked = false;
                    if (!test::xdotool(display, {action, what}) || !test::xdotool(display, {"key", "F9"})) {
                        responsive = false;
                        break;
                    }
                    test::wait_until(
                        [&] {
                            for (auto& m : drain(1)) {
                                if (m == marker_up) marked = true;
                                const auto* k = std::get_if<TechMsg::Key>(&m.value);
                                if ((k && k->vk != vk::f1 + 8) ||
                                    std::holds_alternative<TechMsg::Text>(m.value))
                                    got.push_back(std::move(m));
                            }
                            return marked;
                        },
                        5s);
                    if (!marked) {
                        responsive = false;
                        break;
                    }
                }
                seen[chord.what] = std::move(got);
            }
        }
        test::request_close(display, window->id);
    });
    run_tech_window("Ana", state, 17070);
    driver.join();

    ASSERT_TRUE(window);
    ASSERT_TRUE(image) << "the client's screen never showed";
    EXPECT_TRUE(responsive) << "a step's marker key never arrived";
    for (const Chord& chord : table) {
        const auto expected = chord.expected.find(layout);
        if (expected == chord.expected.end()) continue;
        EXPECT_EQ(describe(seen[chord.what]), describe(expected->second)) << layout << ": " << chord.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TechWindowLayouts, ::testing::Values("us", "fr", "de"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tarvo::tech

// The technician window's application driven headless: synthetic frames in, the messages that
// each client's queue receives out.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "codec.hpp"
#include "support/headless_gui.hpp"
#include "tech/app/left_panel.hpp"
#include "tech/app/tech_app.hpp"
#include "tech/client_queue.hpp"
#include "tech/server/frame_buffer.hpp"

namespace tarvo::tech {
namespace {

namespace ev = platform::gui_event;

class TechAppTest : public ::testing::Test {
protected:
    void SetUp() override { app = create_tech_app(gui, "Ana", state, 17070); }

    // A connected client whose queue the test reads.
    void add_client(std::uint64_t id, std::string attendance, SessionStatus status = SessionStatus::Idle,
                    std::vector<MonitorInfo> monitors = {MonitorInfo{"m", 0, 0, 1920, 1080, true}}) {
        ClientQueue queue = make_client_queue(io.get_executor());
        ClientEntry entry;
        entry.attendance_id = std::move(attendance);
        entry.hostname = "PC" + std::to_string(id);
        entry.username = "user";
        entry.monitors = std::move(monitors);
        entry.queue_tx = queue.sender;
        entry.session_status = status;
        std::scoped_lock lock(state->mutex);
        state->clients[id] = std::move(entry);
        receivers[id] = std::move(queue.receiver);
    }

    void start_session(std::uint64_t id, bool with_image = true) {
        add_client(id, "123 456 789", SessionStatus::Active);
        std::scoped_lock lock(state->mutex);
        state->active_client = id;
        if (with_image) set_image(state->clients[id], 1000, 500);
    }

    static void set_image(ClientEntry& entry, std::uint32_t w, std::uint32_t h) {
        entry.framebuffer = std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255);
        entry.frame_width = w;
        entry.frame_height = h;
        entry.frame_version = frame_version_counter.fetch_add(1);
    }

    std::vector<TechMsg> received(std::uint64_t id) {
        std::vector<TechMsg> out;
        while (auto bytes = receivers.at(id)->try_receive()) {
            auto msg = decode_tech_msg(*bytes);
            EXPECT_TRUE(msg.ok());
            if (msg.ok()) out.push_back(std::move(*msg));
        }
        return out;
    }

    template <class T>
    static std::size_t count_of(const std::vector<TechMsg>& messages) {
        std::size_t n = 0;
        for (const auto& m : messages) n += std::holds_alternative<T>(m.value);
        return n;
    }

    SessionStatus status_of(std::uint64_t id) {
        std::scoped_lock lock(state->mutex);
        return state->clients.at(id).session_status;
    }

    std::deque<std::string> log() {
        std::scoped_lock lock(state->mutex);
        return state->log_lines;
    }

    // The screen image area's centre and size from the last frame.
    ImVec2 image_point(float fx, float fy) {
        const auto c = gui.control("##tarvo_screen");
        EXPECT_TRUE(c.has_value());
        if (!c) return {};
        return ImVec2(c->min.x + (c->max.x - c->min.x) * fx, c->min.y + (c->max.y - c->min.y) * fy);
    }

    boost::asio::io_context io;
    TechStatePtr state = std::make_shared<TechState>();
    test::HeadlessGui gui;
    std::unique_ptr<TechApp> app;
    std::map<std::uint64_t, std::unique_ptr<ClientQueueReceiver>> receivers;
};

TEST_F(TechAppTest, CreationRegistersTheRepaintHandle) {
    ASSERT_TRUE(state->ui_context);
    state->ui_context->request_repaint();
    EXPECT_EQ(gui.repaint->count, 1);
    EXPECT_EQ(app->tool, Tool::Control);
    EXPECT_EQ(app->pen_color, (Rgba{235, 40, 40, 255}));
}

TEST_F(TechAppTest, WithoutClientsTheHintShowsAndRepaintsEvery500ms) {
    gui.frame(*app);
    EXPECT_FALSE(gui.has_control("Conectar"));
    EXPECT_EQ(gui.repaint_delay, std::chrono::milliseconds(500));
}

TEST_F(TechAppTest, CardsFollowConnectionIdOrder) {
    add_client(3, "333 333 333");
    add_client(1, "111 111 111", SessionStatus::Requested);
    add_client(2, "222 222 222", SessionStatus::Active);
    gui.frame(*app);
    const auto cancel = gui.control("Cancelar");
    const auto end = gui.control("Encerrar sessão");
    const auto connect = gui.control("Conectar");
    ASSERT_TRUE(cancel && end && connect);
    EXPECT_LT(cancel->min.y, end->min.y);
    EXPECT_LT(end->min.y, connect->min.y);
}

TEST_F(TechAppTest, CardsThatShareAnAttendanceIdAreBothMarked) {
    add_client(1, "111 111 111");
    add_client(2, "222 222 222");
    add_client(3, "111 111 111");
    gui.frame(*app);
    const auto first = gui.control(std::string(kRepeatedIdText), 0);
    const auto second = gui.control(std::string(kRepeatedIdText), 1);
    const auto middle = gui.control("Conectar", 1);
    ASSERT_TRUE(first && second && middle);
    EXPECT_FALSE(gui.control(std::string(kRepeatedIdText), 2));
    EXPECT_LT(first->max.y, middle->min.y);  // the first and the last card, not the one between
    EXPECT_GT(second->min.y, middle->max.y);
}

TEST_F(TechAppTest, ConnectOnTwoIdleClientsRequestsBoth) {
    add_client(1, "111 111 111");
    add_client(2, "222 222 222");
    gui.frame(*app);
    ASSERT_TRUE(gui.click(*app, "Conectar", 0));
    gui.frame(*app);
    ASSERT_TRUE(gui.click(*app, "Conectar", 0));  // the first card now shows "Cancelar"
    EXPECT_EQ(status_of(1), SessionStatus::Requested);
    EXPECT_EQ(status_of(2), SessionStatus::Requested);
    for (std::uint64_t id : {1, 2}) {
        const auto messages = received(id);
        ASSERT_EQ(messages.size(), 1u) << id;
        EXPECT_EQ(messages[0], (TechMsg{TechMsg::RequestSession{"Ana"}}));
    }
}

TEST_F(TechAppTest, ConnectDuringASessionOnlyLogs) {
    start_session(1);
    add_client(2, "222 222 222");
    gui.frame(*app);
    received(1);
    ASSERT_TRUE(gui.click(*app, "Conectar"));
    EXPECT_EQ(status_of(2), SessionStatus::Idle);
    EXPECT_TRUE(received(2).empty());
    EXPECT_EQ(log(), (std::deque<std::string>{"Encerre a sessão atual antes de conectar em outro cliente."}));
}

TEST_F(TechAppTest, CancelEndsTheRequestAndEmptiesTheOwnShapes) {
    start_session(1);
    add_client(2, "222 222 222", SessionStatus::Requested);
    app->shapes.shapes.push_back(LocalShape{Shape{}, std::nullopt});
    gui.frame(*app);
    received(1);
    ASSERT_TRUE(gui.click(*app, "Cancelar"));
    EXPECT_EQ(status_of(2), SessionStatus::Idle);
    EXPECT_EQ(received(2), (std::vector{TechMsg{TechMsg::EndSession{}}}));
    EXPECT_TRUE(app->shapes.shapes.empty());
    std::scoped_lock lock(state->mutex);
    EXPECT_EQ(state->active_client, 1u);  // another client's session goes on
}

TEST_F(TechAppTest, EndSessionFreesTheImageOnTheNextFrame) {
    start_session(1);
    gui.frame(*app);
    ASSERT_TRUE(app->texture);
    EXPECT_EQ(gui.textures.size(), 1u);
    EXPECT_EQ(gui.textures.begin()->second.name, "tela");
    app->held_buttons.insert(MouseButton::Left);
    app->sent_modifiers.shift = true;
    ASSERT_TRUE(gui.click(*app, "Encerrar sessão"));
    EXPECT_EQ(count_of<TechMsg::EndSession>(received(1)), 1u);
    {
        std::scoped_lock lock(state->mutex);
        EXPECT_FALSE(state->active_client);
        EXPECT_FALSE(state->clients.at(1).framebuffer);
    }
    gui.frame(*app);
    EXPECT_FALSE(app->texture);
    EXPECT_TRUE(gui.textures.empty());
    EXPECT_EQ(app->shown_client, 0u);
    EXPECT_EQ(app->shown_version, 0u);
    EXPECT_TRUE(app->held_buttons.empty());
    EXPECT_EQ(app->sent_modifiers, SentModifiers{});
    EXPECT_TRUE(received(1).empty());  // no releases are sent
}

TEST_F(TechAppTest, ImageUploadsOnlyWhenItsVersionChanges) {
    start_session(1);
    gui.frame(*app);
    gui.frame(*app);
    ASSERT_EQ(gui.textures.size(), 1u);
    EXPECT_EQ(gui.textures.begin()->second.uploads, 1);
    {
        std::scoped_lock lock(state->mutex);
        set_image(state->clients.at(1), 640, 480);
    }
    gui.frame(*app);
    EXPECT_EQ(gui.textures.begin()->second.uploads, 2);
    EXPECT_EQ(gui.textures.begin()->second.width, 640u);
    EXPECT_EQ(gui.repaint_delay, std::chrono::milliseconds(250));
}

TEST_F(TechAppTest, ImageUploadsOnlyTheRowsThatFramesChanged) {
    start_session(1);
    gui.frame(*app);
    ASSERT_EQ(gui.textures.size(), 1u);
    const test::FakeTexture& texture = gui.textures.begin()->second;
    auto frame_with_tiles = [&](std::vector<std::pair<std::uint32_t, std::uint32_t>> rows) {
        std::scoped_lock lock(state->mutex);
        ClientEntry& entry = state->clients.at(1);
        std::vector<DecodedTile> tiles;
        for (auto [y, h] : rows)
            tiles.push_back(DecodedTile{Bytes(std::size_t{64} * h * 3, 9), 128, y, 64, h});
        tiles.push_back(DecodedTile{Bytes(64 * 64 * 3, 9), 0, 480, 64, 64});  // past the bottom: not blitted
        blit_frame_batch(entry, entry.frame_monitor, entry.frame_width, entry.frame_height, tiles);
        finish_frame(entry, entry.frame_monitor, entry.frame_width, entry.frame_height, true);
    };
    frame_with_tiles({{64, 64}});
    frame_with_tiles({{200, 10}});  // two frames before the view draws: both are uploaded
    gui.frame(*app);
    EXPECT_EQ(texture.uploads, 2);
    EXPECT_EQ(texture.first_row, 64u);
    EXPECT_EQ(texture.rows, 146u);
    frame_with_tiles({{436, 64}});
    gui.frame(*app);
    EXPECT_EQ(texture.uploads, 3);
    EXPECT_EQ(texture.first_row, 436u);
    EXPECT_EQ(texture.rows, 64u);
    {
        std::scoped_lock lock(state->mutex);
        set_image(state->clients.at(1), 1000, 500);  // a new image whose changes are not known
    }
    gui.frame(*app);
    EXPECT_EQ(texture.uploads, 4);
    EXPECT_EQ(texture.first_row, 0u);
    EXPECT_EQ(texture.rows, 500u);
}

TEST_F(TechAppTest, WithoutAnImageInputAndDroppedFilesAreIgnored) {
    start_session(1, false);
    gui.next_input.events = {ev::PointerButton{{800, 400}, platform::GuiPointerButton::Primary, true, {}},
                             ev::Text{"x"}};
    gui.next_input.modifiers.shift = true;
    gui.next_input.dropped_files = {"/etc/hostname"};
    gui.frame(*app);
    EXPECT_FALSE(gui.has_control("##tarvo_screen"));
    EXPECT_TRUE(received(1).empty());
    EXPECT_FALSE(app->texture);
}

TEST_F(TechAppTest, FilesDroppedOnTheImageGoToTheClient) {
    const auto path =
        std::filesystem::temp_directory_path() / ("tarvo_drop_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(path) << "abc";
    start_session(1);
    gui.next_input.dropped_files = {path};
    gui.frame(*app);
    std::vector<TechMsg> messages;
    for (int i = 0; i < 200; ++i) {
        for (auto& m : received(1)) messages.push_back(std::move(m));
        if (!messages.empty() && std::holds_alternative<TechMsg::FileEnd>(messages.back().value)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::filesystem::remove(path);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(std::get<TechMsg::FileStart>(messages[0].value).name, path.filename().string());
    EXPECT_EQ(std::get<TechMsg::FileChunk>(messages[1].value).data, (Bytes{'a', 'b', 'c'}));
}

TEST_F(TechAppTest, PressDragReleaseLeavingTheImage) {
    start_session(1);
    gui.frame(*app);
    gui.frame(*app);  // the auto-sized toolbar settles its height in the first frame
    const ImVec2 inside = image_point(0.5f, 0.5f);
    const auto image = gui.control("##tarvo_screen");
    ASSERT_TRUE(image);
    gui.next_input.events = {
        ev::PointerButton{{inside.x, inside.y}, platform::GuiPointerButton::Primary, true, {}}};
    gui.frame(*app);
    gui.next_input.events = {ev::PointerMoved{{image->max.x + 50, inside.y}}};
    gui.frame(*app);
    gui.next_input.events = {
        ev::PointerButton{{image->max.x + 50, inside.y}, platform::GuiPointerButton::Primary, false, {}}};
    gui.frame(*app);
    EXPECT_EQ(received(1), (std::vector{TechMsg{TechMsg::MouseMove{500, 250}},
                                        TechMsg{TechMsg::MouseButton{MouseButton::Left, true}},
                                        TechMsg{TechMsg::MouseMove{1000, 250}},
                                        TechMsg{TechMsg::MouseButton{MouseButton::Left, false}}}));
}

TEST_F(TechAppTest, LosingFocusWithShiftHeldReleasesIt) {
    start_session(1);
    gui.next_input.modifiers.shift = true;
    gui.frame(*app);
    EXPECT_EQ(received(1), (std::vector{TechMsg{TechMsg::Key{16, true}}}));
    gui.next_input.focused = false;
    gui.next_input.events = {ev::Text{"a"}};
    gui.frame(*app);
    EXPECT_EQ(received(1), (std::vector{TechMsg{TechMsg::Key{16, false}}}));
}

TEST_F(TechAppTest, PenStrokeSendsGrowingDrawsAndOneFinished) {
    start_session(1);
    gui.frame(*app);
    ASSERT_TRUE(gui.click(*app, "✏ Caneta"));
    EXPECT_EQ(app->tool, Tool::Pen);
    ImVec2 p = image_point(0.2f, 0.2f);
    gui.mouse_pos = p;
    gui.frame(*app);
    gui.mouse_down = true;
    gui.frame(*app);
    for (int i = 1; i <= 3; ++i) {
        gui.mouse_pos = ImVec2(p.x + 10.0f * i, p.y);
        gui.frame(*app);
    }
    gui.mouse_down = false;
    gui.frame(*app);
    gui.frame(*app);
    const auto messages = received(1);
    ASSERT_EQ(messages.size(), 4u);
    std::size_t points = 2;
    for (std::size_t i = 0; i < 3; ++i) {
        const Shape& s = std::get<TechMsg::Draw>(messages[i].value).shape;
        EXPECT_EQ(s.points.size(), ++points);
        EXPECT_FALSE(s.done);
    }
    EXPECT_TRUE(std::get<TechMsg::Draw>(messages[3].value).shape.done);
    ASSERT_EQ(app->shapes.shapes.size(), 1u);
    EXPECT_EQ(gui.repaint_delay, std::chrono::milliseconds(30));  // a finished shape will fade
}

TEST_F(TechAppTest, ClearEmptiesShapesAndTellsTheClient) {
    start_session(1);
    app->shapes.shapes.push_back(LocalShape{Shape{}, std::nullopt});
    gui.frame(*app);
    ASSERT_TRUE(gui.click(*app, "Limpar"));
    EXPECT_TRUE(app->shapes.shapes.empty());
    EXPECT_EQ(received(1), (std::vector{TechMsg{TechMsg::ClearDrawings{}}}));
    ASSERT_TRUE(gui.click(*app, "⟳ Atualizar tela"));
    EXPECT_EQ(received(1), (std::vector{TechMsg{TechMsg::RequestKeyframe{}}}));
}

TEST_F(TechAppTest, SwatchSetsThePenColour) {
    start_session(1);
    gui.frame(*app);
    ASSERT_TRUE(gui.click(*app, "swatch1"));
    EXPECT_EQ(app->pen_color, (Rgba{255, 200, 0, 255}));
    EXPECT_TRUE(received(1).empty());
}

TEST_F(TechAppTest, MonitorChooserOnlyForTwoOrMoreMonitors) {
    start_session(1);
    gui.frame(*app);
    EXPECT_FALSE(gui.has_control("Monitor 1"));
    EXPECT_TRUE(gui.has_control("🖱 Controlar"));
}

TEST_F(TechAppTest, NarrowWindowWrapsTheToolbarInsteadOfCuttingIt) {
    test::HeadlessGui narrow(900.0f, 600.0f);
    auto small_app = create_tech_app(narrow, "Ana", state, 17070);
    start_session(1);
    narrow.frame(*small_app);
    narrow.frame(*small_app);
    const auto first = narrow.control("🖱 Controlar");
    const auto last = narrow.control("⟳ Atualizar tela");
    ASSERT_TRUE(first && last);
    EXPECT_GT(last->min.y, first->max.y);  // on a later row
    EXPECT_LE(last->max.x, 900.0f);
    const auto screen = narrow.control("##tarvo_screen");
    ASSERT_TRUE(screen);
    EXPECT_GE(screen->min.y, last->max.y);  // the image starts below the whole toolbar
}

// The toolbar takes the height its content had a frame before: when a row wraps anew (a longer
// throughput text), the window asks for the next frame at once, and that frame moves the screen
// below the grown toolbar. Nothing else would draw it before the next event or the periodic repaint.
TEST_F(TechAppTest, AToolbarThatGrowsIsLaidOutAgainAtOnce) {
    test::HeadlessGui narrow(900.0f, 600.0f);
    auto small_app = create_tech_app(narrow, "Ana", state, 17070);
    start_session(1);
    for (int i = 0; i < 3; ++i) narrow.frame(*small_app);
    EXPECT_EQ(narrow.repaint_delay, std::chrono::milliseconds(250));  // settled
    const auto before = narrow.control("##tarvo_screen");
    ASSERT_TRUE(before);

    small_app->stats_at = std::chrono::steady_clock::now() + std::chrono::hours(1);  // kept as set
    small_app->stats_text = std::string(90, 'W');
    narrow.frame(*small_app);
    EXPECT_EQ(narrow.repaint_delay, std::chrono::milliseconds(0));
    narrow.frame(*small_app);
    const auto after = narrow.control("##tarvo_screen");
    ASSERT_TRUE(after);
    EXPECT_GT(after->min.y, before->min.y);
    EXPECT_EQ(narrow.repaint_delay, std::chrono::milliseconds(250));  // and no more at once
}

TEST_F(TechAppTest, CtrlCReachesTheClientAsCtrlAndC) {
    start_session(1);
    gui.frame(*app);
    gui.next_input.modifiers.ctrl = gui.next_input.modifiers.command = true;
    gui.next_input.events = {ev::Copy{}};
    gui.frame(*app);
    EXPECT_EQ(received(1), (std::vector{TechMsg{TechMsg::Key{17, true}}, TechMsg{TechMsg::Key{0x43, true}},
                                        TechMsg{TechMsg::Key{0x43, false}}}));
}

TEST_F(TechAppTest, PickingAnotherMonitorSelectsItAndClearsShapes) {
    start_session(1);
    {
        std::scoped_lock lock(state->mutex);
        state->clients.at(1).monitors = {MonitorInfo{"a", 0, 0, 2560, 1440, true},
                                         MonitorInfo{"b", 2560, 0, 1920, 1080, false}};
    }
    app->shapes.shapes.push_back(LocalShape{Shape{}, std::nullopt});
    gui.frame(*app);
    ASSERT_TRUE(gui.click(*app, "Monitor 1"));  // opens the chooser
    gui.frame(*app);
    ASSERT_TRUE(gui.has_control("Monitor 1 (2560x1440) principal"));
    ASSERT_TRUE(gui.has_control("Monitor 2 (1920x1080)"));
    ASSERT_TRUE(gui.click(*app, "Monitor 1 (2560x1440) principal"));  // the row already chosen
    EXPECT_TRUE(received(1).empty());
    EXPECT_EQ(app->shapes.shapes.size(), 1u);

    gui.frame(*app);
    ASSERT_TRUE(gui.click(*app, "Monitor 1"));
    gui.frame(*app);
    ASSERT_TRUE(gui.click(*app, "Monitor 2 (1920x1080)"));
    EXPECT_EQ(received(1), (std::vector{TechMsg{TechMsg::SelectMonitor{1}}}));
    EXPECT_TRUE(app->shapes.shapes.empty());
    gui.frame(*app);
    EXPECT_TRUE(gui.has_control("Monitor 2"));
    std::scoped_lock lock(state->mutex);
    EXPECT_EQ(state->clients.at(1).selected_monitor, 1u);
}

}  // namespace
}  // namespace tarvo::tech

namespace tarvo::tech {
namespace {

// Texts far longer than any client may send, put straight into the state: the window still
// draws them within what 16-bit vertex indices hold, and the card's buttons still work.
TEST_F(TechAppTest, HugeTextsAreDrawnCutAndTheCardStillWorks) {
    add_client(1, std::string(20'000, '7'));
    const std::string mouse = "\U0001F5B1";
    std::string symbols;
    for (int i = 0; i < 20'000; ++i) symbols += mouse;
    {
        std::scoped_lock lock(state->mutex);
        state->clients[1].hostname = symbols;
        state->clients[1].username = std::string(20'000, 'u');
        for (std::size_t i = 0; i < kMaxLogLines; ++i) state->log_lines.push_back(std::string(20'000, 'x'));
    }
    gui.frame(*app);
    ASSERT_TRUE(gui.click(*app, "Conectar"));
    EXPECT_EQ(status_of(1), SessionStatus::Requested);
}

}  // namespace
}  // namespace tarvo::tech

#include "client/session/session.hpp"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <future>
#include <thread>

#include "client/files/incoming_file.hpp"
#include "client/input/input_queue.hpp"
#include "client/network/outgoing_queue.hpp"
#include "client/network/tech_messages.hpp"
#include "client/session/consent.hpp"
#include "support/client_fixture.hpp"
#include "support/wait.hpp"

namespace tarvo::client {
namespace {

using test::ClientFixture;

const std::vector<MonitorInfo> kTwoMonitors{{"RIGHT", 1920, 0, 1280, 1024, true},
                                            {"LEFT", 0, 0, 1920, 1080, false}};

OverlayCmd place(const MonitorInfo& m) {
    return OverlayCmd{OverlayCmd::Place{m.x, m.y, m.width, m.height}};
}

class Session : public ClientFixture {};

TEST_F(Session, StartResetsTheSessionFieldsPlacesTheOverlayAndStartsCapture) {
    services_->set_monitors(kTwoMonitors);
    services_->set_clipboard("antes");
    shared_->selected_monitor = 1;
    shared_->frames_in_flight = 2;
    shared_->keyframe_requested = false;

    start_session(shared_, services_ptr_);

    EXPECT_TRUE(shared_->session_active);
    EXPECT_EQ(shared_->session_generation, 1u);
    EXPECT_EQ(shared_->selected_monitor, 0u);
    EXPECT_EQ(shared_->frames_in_flight, 0u);
    EXPECT_TRUE(shared_->keyframe_requested);
    EXPECT_EQ(shared_->last_clipboard, "antes");
    EXPECT_EQ(overlay_commands(), std::vector{place(kTwoMonitors[0])});
    EXPECT_EQ(services_->calls(), std::vector<std::string>{"capture 1"});
    EXPECT_EQ(status_text(*shared_), kSessionActiveText);
}

TEST_F(Session, SecondStartChangesNothing) {
    services_->set_monitors(kTwoMonitors);
    start_session(shared_, services_ptr_);
    overlay_commands();
    set_status_str(*shared_, "arquivo");

    start_session(shared_, services_ptr_);

    EXPECT_EQ(shared_->session_generation, 1u);
    EXPECT_TRUE(overlay_commands().empty());
    EXPECT_EQ(services_->calls(), std::vector<std::string>{"capture 1"});
    EXPECT_EQ(status_text(*shared_), "arquivo");
}

TEST_F(Session, WithoutMonitorsStartsWithoutPlacingTheOverlay) {
    start_session(shared_, services_ptr_);
    EXPECT_TRUE(overlay_commands().empty());
    EXPECT_EQ(services_->calls(), std::vector<std::string>{"capture 1"});
}

TEST_F(Session, EndHidesReleasesDropsFilesAndRaisesTheGeneration) {
    start_session(shared_, services_ptr_);
    overlay_commands();
    services_->clear_calls();
    start_incoming_file(*shared_, 7, "meio.txt");
    const Bytes part{'a', 'b'};
    append_incoming_chunk(*shared_, 7, part);

    end_session(shared_, "fim", services_ptr_);

    EXPECT_FALSE(shared_->session_active);
    EXPECT_EQ(shared_->session_generation, 2u);
    EXPECT_EQ(overlay_commands(), std::vector{OverlayCmd{OverlayCmd::Hide{}}});
    EXPECT_EQ(services_->calls(), std::vector<std::string>{"release"});
    EXPECT_TRUE(shared_->incoming_files.empty());
    EXPECT_FALSE(std::filesystem::exists(received_files_folder() / "meio.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(received_files_folder()));  // the part that came is removed
    EXPECT_EQ(status_text(*shared_), "fim. Arquivo não recebido: meio.txt (transferência interrompida)");
}

TEST_F(Session, EndWithoutSessionOnlySetsTheStatus) {
    end_session(shared_, kConnectionLostText, services_ptr_);
    EXPECT_EQ(shared_->session_generation, 0u);
    EXPECT_TRUE(overlay_commands().empty());
    EXPECT_TRUE(services_->calls().empty());
    EXPECT_EQ(status_text(*shared_), kConnectionLostText);
}

TEST_F(Session, UserEndForgetsTheConsentEvenWithoutAConnection) {
    save_consent(shared_->server_url);
    start_session(shared_, services_ptr_);

    user_end_session(shared_, services_ptr_);

    EXPECT_FALSE(shared_->session_active);
    EXPECT_FALSE(std::filesystem::exists(*consent_file_path()));
    EXPECT_EQ(status_text(*shared_), kUserEndedText);
}

TEST_F(Session, UserEndWithoutSessionKeepsTheConsent) {
    save_consent(shared_->server_url);
    set_status_str(*shared_, "esperando");
    user_end_session(shared_, services_ptr_);
    EXPECT_TRUE(check_consent(shared_->server_url).valid);
    EXPECT_EQ(status_text(*shared_), "esperando");
}

TEST_F(Session, OverlayGoesToMonitorZeroForASelectionOutOfRange) {
    services_->set_monitors(kTwoMonitors);
    start_session(shared_, services_ptr_);  // a selection places the overlay only during a session
    overlay_commands();
    shared_->selected_monitor = 1;
    place_overlay_on_selected_monitor(shared_, services_ptr_);
    shared_->selected_monitor = 2;
    place_overlay_on_selected_monitor(shared_, services_ptr_);
    EXPECT_EQ(overlay_commands(), (std::vector{place(kTwoMonitors[1]), place(kTwoMonitors[0])}));
}

}  // namespace
}  // namespace tarvo::client

namespace tarvo::client {
namespace {

// An end that lands while the start's Place is on its way out (after the start found its session
// current): whatever the order of the two, the overlay ends hidden and the end's text stays.
// The same for a SelectMonitor's Place.
TEST_F(Session, AnEndThatOvertakesAPlacementLeavesTheOverlayHidden) {
    services_->set_monitors(kTwoMonitors);
    for (const bool by_select : {false, true}) {
        SCOPED_TRACE(by_select ? "SelectMonitor" : "start");
        if (by_select) start_session(shared_, services_ptr_);
        overlay_commands();
        bool ended = false;
        overlay_.sender->set_observer([&](const OverlayCmd& cmd) {
            if (ended || !std::holds_alternative<OverlayCmd::Place>(cmd.value)) return;
            ended = true;
            end_session(shared_, "encerrada", services_ptr_);
        });
        if (by_select) {
            place_overlay_on_selected_monitor(shared_, services_ptr_);
        } else {
            start_session(shared_, services_ptr_);
        }
        overlay_.sender->set_observer(nullptr);

        ASSERT_TRUE(ended);
        auto commands = overlay_commands();
        ASSERT_FALSE(commands.empty());
        EXPECT_TRUE(std::holds_alternative<OverlayCmd::Hide>(commands.back().value));
        EXPECT_FALSE(shared_->session_active);
        EXPECT_EQ(status_text(*shared_), "encerrada");
    }
}

}  // namespace
}  // namespace tarvo::client

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;

// The window closes during a session while the technician reads nothing and its queue stays full:
// the session ends here at once, input that comes later is not carried out, and the process may
// end within the offer's bound.
TEST_F(Session, ClosingTheWindowEndsTheSessionAtOnceEvenWithAFullQueue) {
    boost::asio::io_context io;
    auto keep_running = boost::asio::make_work_guard(io);
    std::thread runner([&] { io.run(); });
    auto queue = std::make_shared<OutgoingQueue>(io.get_executor(), 1);
    ASSERT_TRUE(queue->send_wait(Bytes{1}));  // full: nobody takes it
    {
        std::lock_guard lock(shared_->outgoing_mutex);
        shared_->outgoing_tx = queue;
    }
    save_consent(shared_->server_url);
    start_session(shared_, services_ptr_);
    overlay_commands();
    services_->clear_calls();

    auto closing =
        std::async(std::launch::async, [&] { end_session_on_window_close(shared_, services_ptr_); });
    EXPECT_EQ(closing.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(shared_->session_active);
    EXPECT_EQ(shared_->session_generation, 2u);  // the capture thread stops
    EXPECT_EQ(overlay_commands(), std::vector{OverlayCmd{OverlayCmd::Hide{}}});
    handle_tech_msg(shared_, TechMsg{TechMsg::Text{"não"}}, services_ptr_);
    ASSERT_TRUE(shared_->input->wait_idle(5s));
    EXPECT_EQ(services_->calls(), std::vector<std::string>{"release"});
    EXPECT_TRUE(check_consent(shared_->server_url).valid);  // closing keeps the consent

    {
        std::lock_guard lock(shared_->outgoing_mutex);
        shared_->outgoing_tx.reset();
    }
    queue->close();  // lets the waiting offer go
    EXPECT_TRUE(test::wait_until([&] { return queue.use_count() == 1; }, 10s));
    closing.get();
    queue.reset();
    keep_running.reset();
    io.stop();
    runner.join();
}

}  // namespace
}  // namespace tarvo::client

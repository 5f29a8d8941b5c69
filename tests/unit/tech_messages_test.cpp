#include "client/network/tech_messages.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "client/files/incoming_file.hpp"
#include "client/input/input_queue.hpp"
#include "client/overlay/overlay_state.hpp"
#include "client/session/consent.hpp"
#include "client/session/session.hpp"
#include "support/client_fixture.hpp"
#include "support/tmpfs_mount.hpp"
#include "support/wait.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;
using test::wait_until;

const std::vector<MonitorInfo> kTwoMonitors{{"PRIMARY", -1920, 0, 1920, 1080, true},
                                            {"OTHER", 0, 0, 1280, 1024, false}};

TechMsg file_start(std::uint64_t id, std::string name) {
    return TechMsg{TechMsg::FileStart{id, std::move(name), 0}};
}
TechMsg file_chunk(std::uint64_t id, std::string data) {
    return TechMsg{TechMsg::FileChunk{id, Bytes(data.begin(), data.end())}};
}
TechMsg file_end(std::uint64_t id) {
    return TechMsg{TechMsg::FileEnd{id}};
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Shape a_shape() {
    return Shape{42, ShapeKind::Arrow, {255, 0, 0, 255}, 3.0f, {{0.1f, 0.2f}, {0.3f, 0.4f}}, true, false};
}

class TechMessages : public test::ClientFixture {
protected:
    // Input is carried out on the input queue's thread: wait until it is done.
    void handle(TechMsg msg) {
        handle_tech_msg(shared_, std::move(msg), services_ptr_);
        ASSERT_TRUE(shared_->input->wait_idle(5s));
    }
    void begin_session() {
        start_session(shared_, services_ptr_);
        overlay_commands();
        services_->clear_calls();
    }
};

// Each variant that needs a session, with what the client does with it during one.
struct ArmCase {
    const char* label;
    TechMsg msg;
    std::vector<std::string> calls;
    std::vector<OverlayCmd> overlay;
};

std::vector<ArmCase> session_arms() {
    return {
        {"select monitor",
         TechMsg{TechMsg::SelectMonitor{1}},
         {},
         {OverlayCmd{OverlayCmd::Place{0, 0, 1280, 1024}}}},
        {"keyframe", TechMsg{TechMsg::RequestKeyframe{}}, {}, {}},
        {"mouse move", TechMsg{TechMsg::MouseMove{10, 20}}, {"move -1910 20"}, {}},
        {"mouse button", TechMsg{TechMsg::MouseButton{MouseButton::Right, true}}, {"button 1 down"}, {}},
        {"wheel", TechMsg{TechMsg::MouseWheel{-120, true}}, {"wheel -120 h"}, {}},
        {"key", TechMsg{TechMsg::Key{65, false}}, {"key 65 up"}, {}},
        {"text", TechMsg{TechMsg::Text{"olá"}}, {"text olá"}, {}},
        {"draw", TechMsg{TechMsg::Draw{a_shape()}}, {}, {OverlayCmd{OverlayCmd::Upsert{a_shape()}}}},
        {"clear", TechMsg{TechMsg::ClearDrawings{}}, {}, {OverlayCmd{OverlayCmd::Clear{}}}},
        {"clipboard", TechMsg{TechMsg::Clipboard{"copiado"}}, {"clipboard copiado"}, {}},
        {"file start", file_start(1, "a.txt"), {}, {}},
        {"file chunk", file_chunk(1, "x"), {}, {}},
        {"file end", file_end(1), {}, {}},
    };
}

TEST_F(TechMessages, WithoutSessionOnlyRequestEndAndAckAreLookedAt) {
    services_->set_monitors(kTwoMonitors);
    shared_->keyframe_requested = false;
    set_status_str(*shared_, "esperando");
    for (auto& arm : session_arms()) handle(arm.msg);
    handle(TechMsg{TechMsg::EndSession{}});

    EXPECT_TRUE(services_->calls().empty());
    EXPECT_TRUE(overlay_commands().empty());
    EXPECT_EQ(status_text(*shared_), "esperando");
    EXPECT_EQ(shared_->selected_monitor, 0u);
    EXPECT_FALSE(shared_->keyframe_requested);
    EXPECT_EQ(shared_->last_clipboard, "");
    EXPECT_FALSE(std::filesystem::exists(received_files_folder()));
    EXPECT_EQ(shared_->session_generation, 0u);
}

TEST_F(TechMessages, DuringSessionEveryArmActs) {
    services_->set_monitors(kTwoMonitors);
    for (auto& arm : session_arms()) {
        begin_session();
        shared_->keyframe_requested = false;
        handle(arm.msg);
        EXPECT_EQ(services_->calls(), arm.calls) << arm.label;
        EXPECT_EQ(overlay_commands(), arm.overlay) << arm.label;
        end_session(shared_, "", services_ptr_);
        overlay_commands();
    }
}

// Typing a long text takes the desktop seconds: the connection goes on meanwhile, and the end of
// the session stops the typing at once and lets go of what was pressed.
TEST_F(TechMessages, InputRunsBesideTheConnectionAndStopsWhenTheSessionEnds) {
    begin_session();
    std::string long_text;
    for (int i = 0; i < 2000; ++i) long_text += static_cast<char>('a' + i % 26);
    services_->hold_text();
    handle_tech_msg(shared_, TechMsg{TechMsg::Key{0x11, true}}, services_ptr_);
    handle_tech_msg(shared_, TechMsg{TechMsg::Text{long_text}}, services_ptr_);
    handle_tech_msg(shared_, TechMsg{TechMsg::FrameAck{1}}, services_ptr_);
    // Back here while the first characters are still being typed.
    ASSERT_TRUE(wait_until([&] { return services_->text_waiting(); }, 5s));

    std::thread user([&] { user_end_session(shared_, services_ptr_); });
    ASSERT_TRUE(wait_until([&] { return !shared_->session_active.load(); }, 5s));
    services_->let_go();
    user.join();
    ASSERT_TRUE(shared_->input->wait_idle(5s));
    EXPECT_EQ(services_->calls(),
              (std::vector<std::string>{"key 17 down", "text " + long_text.substr(0, 16), "release"}));

    // Input that arrives after the end is not carried out.
    handle(TechMsg{TechMsg::Key{0x41, true}});
    EXPECT_EQ(services_->calls().size(), 3u);
}

TEST_F(TechMessages, DrawingIsCutToItsPointLimitBeforeItIsQueued) {
    begin_session();
    Shape huge = a_shape();
    huge.points.assign(2'000'000, Point{0.5f, 0.5f});
    handle(TechMsg{TechMsg::Draw{huge}});
    auto commands = overlay_commands();
    ASSERT_EQ(commands.size(), 1u);
    auto* upsert = std::get_if<OverlayCmd::Upsert>(&commands[0].value);
    ASSERT_TRUE(upsert);
    EXPECT_EQ(upsert->shape.points.size(), kMaxShapePoints);
}

TEST_F(TechMessages, SelectMonitorAndKeyframeRequestAKeyframe) {
    begin_session();
    for (auto msg : {TechMsg{TechMsg::SelectMonitor{7}}, TechMsg{TechMsg::RequestKeyframe{}}}) {
        shared_->keyframe_requested = false;
        handle(msg);
        EXPECT_TRUE(shared_->keyframe_requested);
    }
    EXPECT_EQ(shared_->selected_monitor, 7u);  // stored unchecked
}

TEST_F(TechMessages, FrameAckLowersTheCountNeverBelowZero) {
    handle(TechMsg{TechMsg::FrameAck{9}});
    EXPECT_EQ(shared_->frames_in_flight, 0u);
    shared_->frames_in_flight = 2;
    handle(TechMsg{TechMsg::FrameAck{1}});  // also without a session
    EXPECT_EQ(shared_->frames_in_flight, 1u);
    begin_session();
    shared_->frames_in_flight = 2;
    handle(TechMsg{TechMsg::FrameAck{5}});
    EXPECT_EQ(shared_->frames_in_flight, 1u);
}

TEST_F(TechMessages, PointerIsClampedToTheSelectedMonitor) {
    services_->set_monitors(kTwoMonitors);
    begin_session();
    handle(TechMsg{TechMsg::MouseMove{-50, 10'000}});
    shared_->selected_monitor = 1;
    handle(TechMsg{TechMsg::MouseMove{5'000, -3}});
    shared_->selected_monitor = 7;  // out of range: monitor 0
    handle(TechMsg{TechMsg::MouseMove{100, 200}});
    EXPECT_EQ(services_->calls(),
              (std::vector<std::string>{"move -1920 1079", "move 1279 0", "move -1820 200"}));
}

TEST_F(TechMessages, PointerMoveWithoutMonitorsIsIgnored) {
    begin_session();
    handle(TechMsg{TechMsg::MouseMove{1, 1}});
    EXPECT_TRUE(services_->calls().empty());
}

TEST_F(TechMessages, ReceivedClipboardTextIsRememberedBeforeItIsSet) {
    begin_session();
    handle(TechMsg{TechMsg::Clipboard{"do técnico"}});
    EXPECT_EQ(shared_->last_clipboard, "do técnico");
}

// The technician's text is held to the bounds of the client's own: 1 to 1,000,000 bytes.
TEST_F(TechMessages, ReceivedClipboardTextOutsideTheBoundsIsNotApplied) {
    begin_session();
    const struct {
        std::size_t bytes;
        bool applied;
    } cases[] = {{0, false}, {1, true}, {1'000'000, true}, {1'000'001, false}, {15'000'000, false}};
    for (const auto& c : cases) {
        shared_->last_clipboard = "antes";
        services_->clear_calls();
        const std::string text(c.bytes, 'x');
        handle(TechMsg{TechMsg::Clipboard{text}});
        EXPECT_EQ(shared_->last_clipboard, c.applied ? text : "antes") << c.bytes;
        EXPECT_EQ(services_->calls().size(), c.applied ? 1u : 0u) << c.bytes;
    }
}

TEST_F(TechMessages, TechnicianEndKeepsConsentAndTellsTheTimeLeft) {
    begin_session();
    handle(TechMsg{TechMsg::EndSession{}});
    EXPECT_FALSE(shared_->session_active);
    EXPECT_EQ(status_text(*shared_), "Sessão encerrada pelo técnico.");

    save_consent(shared_->server_url);
    begin_session();
    handle(TechMsg{TechMsg::EndSession{}});
    EXPECT_EQ(status_text(*shared_),
              "Sessão encerrada pelo técnico. Acesso liberado sem confirmação por mais 24h00.");
    EXPECT_TRUE(check_consent(shared_->server_url).valid);
}

TEST_F(TechMessages, RequestWithoutConsentAsksNamingTheTechnicianAndYesStartsAndRecords) {
    handle(TechMsg{TechMsg::RequestSession{"Ana Suporte"}});
    ASSERT_TRUE(services_->wait_for_questions(1, 10s));
    EXPECT_TRUE(shared_->prompt_open);
    EXPECT_EQ(services_->questions()[0], "Tarvo|" + consent_question("Ana Suporte"));

    services_->answer(true);
    ASSERT_TRUE(wait_until([&] { return shared_->session_active.load(); }, 10s));
    EXPECT_TRUE(wait_until([&] { return status_text(*shared_) == kSessionActiveText; }, 10s));
    EXPECT_FALSE(shared_->prompt_open);
    EXPECT_TRUE(check_consent(shared_->server_url).valid);
}

TEST_F(TechMessages, NoIsARefusal) {
    handle(TechMsg{TechMsg::RequestSession{"Ana"}});
    ASSERT_TRUE(services_->wait_for_questions(1, 10s));
    services_->answer(false);
    ASSERT_TRUE(wait_until([&] { return status_text(*shared_) == kRefusedText; }, 10s));
    EXPECT_FALSE(shared_->session_active);
    EXPECT_FALSE(shared_->prompt_open);
    EXPECT_FALSE(check_consent(shared_->server_url).valid);
}

TEST_F(TechMessages, RequestWithConsentAcceptsWithoutAskingAndKeepsTheRecord) {
    const std::string record = fmt::format("{}\n{}\n", shared_->server_url, unix_now_secs() - 1'000);
    std::filesystem::create_directories(consent_file_path()->parent_path());
    std::ofstream(*consent_file_path(), std::ios::binary) << record;

    handle(TechMsg{TechMsg::RequestSession{"Ana"}});
    ASSERT_TRUE(wait_until([&] { return shared_->session_active.load(); }, 10s));
    EXPECT_TRUE(services_->questions().empty());
    EXPECT_TRUE(wait_until([&] { return !shared_->prompt_open; }, 10s));
    EXPECT_EQ(read_file(*consent_file_path()), record);  // an automatic acceptance does not renew it
}

// A question belongs to its request: the technician's EndSession for it closes it unanswered (no
// consent, no session), and the technician's next request is asked again.
TEST_F(TechMessages, AWithdrawnRequestClosesItsQuestionAndTheNextOneIsAsked) {
    handle(TechMsg{TechMsg::RequestSession{"Ana"}});
    ASSERT_TRUE(services_->wait_for_questions(1, 10s));
    handle(TechMsg{TechMsg::EndSession{}});
    ASSERT_TRUE(wait_until([&] { return services_->closed_questions() == 1; }, 10s));
    EXPECT_FALSE(shared_->prompt_open);
    EXPECT_FALSE(shared_->session_active);
    EXPECT_FALSE(check_consent(shared_->server_url).valid);

    handle(TechMsg{TechMsg::RequestSession{"Ana"}});
    ASSERT_TRUE(services_->wait_for_questions(2, 10s));
    services_->answer(true);
    ASSERT_TRUE(wait_until([&] { return shared_->session_active.load(); }, 10s));
    EXPECT_TRUE(check_consent(shared_->server_url).valid);
    EXPECT_EQ(shared_->session_generation, 1u);
}

// A newer request replaces the open one: the first question closes, the second is asked.
TEST_F(TechMessages, ANewerRequestClosesTheOpenQuestion) {
    handle(TechMsg{TechMsg::RequestSession{"Ana"}});
    ASSERT_TRUE(services_->wait_for_questions(1, 10s));
    handle(TechMsg{TechMsg::RequestSession{"Bia"}});
    ASSERT_TRUE(services_->wait_for_questions(2, 10s));
    EXPECT_EQ(services_->questions()[1], "Tarvo|" + consent_question("Bia"));
    ASSERT_TRUE(wait_until([&] { return services_->closed_questions() == 1; }, 10s));
    EXPECT_TRUE(shared_->prompt_open);
    services_->answer(true);
    ASSERT_TRUE(wait_until([&] { return !shared_->prompt_open; }, 10s));
    EXPECT_TRUE(shared_->session_active);
    EXPECT_EQ(shared_->session_generation, 1u);
}

TEST_F(TechMessages, RequestDuringSessionIsDropped) {
    begin_session();
    handle(TechMsg{TechMsg::RequestSession{"Ana"}});
    EXPECT_FALSE(shared_->prompt_open);
    EXPECT_FALSE(services_->wait_for_questions(1, 200ms));
    EXPECT_EQ(shared_->session_generation, 1u);
}

TEST_F(TechMessages, ReceivedFilesGetSafeFreeNamesAndTheirStatus) {
    begin_session();
    const auto folder = received_files_folder();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "relatório.pdf") << "antigo";

    handle(file_start(5, "relatório.pdf"));
    EXPECT_EQ(status_text(*shared_), "Recebendo arquivo: relatório.pdf");
    handle(file_chunk(5, "novo "));
    handle(file_chunk(5, "conteúdo"));
    handle(file_end(5));
    EXPECT_EQ(status_text(*shared_),
              "Arquivo recebido: relatório (1).pdf (pasta \"Tarvo Recebidos\" na Área de Trabalho)");
    EXPECT_EQ(read_file(folder / "relatório (1).pdf"), "novo conteúdo");
    EXPECT_EQ(read_file(folder / "relatório.pdf"), "antigo");
}

TEST_F(TechMessages, HostileFileNamesStayInsideTheFolder) {
    begin_session();
    const auto folder = received_files_folder();
    for (const char* hostile :
         {"../../fora.txt", "C:\\Windows\\fora.txt", "/etc/fora.txt", "..", "a/../../b.txt"}) {
        handle(file_start(1, hostile));
        handle(file_chunk(1, "x"));
        handle(file_end(1));
    }
    std::size_t inside = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::process_home().root())) {
        if (!entry.is_regular_file() || entry.path().filename().string().find("fora") == std::string::npos)
            continue;
        EXPECT_EQ(entry.path().parent_path(), folder);
        ++inside;
    }
    EXPECT_EQ(inside, 3u);
}

TEST_F(TechMessages, UnknownTransferIdsAndLateChunksAreIgnored) {
    begin_session();
    set_status_str(*shared_, "antes");
    handle(file_chunk(99, "x"));
    handle(file_end(99));
    EXPECT_EQ(status_text(*shared_), "antes");

    handle(file_start(3, "parcial.bin"));
    handle(file_chunk(3, "ab"));
    end_session(shared_, "fim", services_ptr_);
    handle(file_chunk(3, "cd"));
    handle(file_end(3));
    EXPECT_EQ(status_text(*shared_), "fim. Arquivo não recebido: parcial.bin (transferência interrompida)");
    EXPECT_TRUE(std::filesystem::is_empty(received_files_folder()));
}

// The session ends while a file travels, by the technician's word or with the connection: the part
// that arrived is removed, and the status says so after the session's own text.
TEST_F(TechMessages, AFileCutByTheSessionEndIsRemovedAndTheUserTold) {
    struct Case {
        const char* label;
        std::function<void()> end;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"technician", [&] { handle(TechMsg{TechMsg::EndSession{}}); },
         "Sessão encerrada pelo técnico. Arquivo não recebido: setup.exe (transferência interrompida)"},
        {"connection lost", [&] { end_session(shared_, kConnectionLostText, services_ptr_); },
         "Conexão perdida. Tentando novamente... Arquivo não recebido: setup.exe (transferência "
         "interrompida)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        begin_session();
        handle(file_start(8, "setup.exe"));
        handle(file_chunk(8, std::string(1'500'000, 's')));
        c.end();
        EXPECT_EQ(status_text(*shared_), c.status);
        EXPECT_TRUE(std::filesystem::is_empty(received_files_folder()));
    }
    // Two at once are counted.
    begin_session();
    handle(file_start(1, "a.txt"));
    handle(file_start(2, "b.txt"));
    end_session(shared_, "fim", services_ptr_);
    EXPECT_EQ(status_text(*shared_), "fim. 2 arquivos não recebidos (transferência interrompida)");
    EXPECT_TRUE(std::filesystem::is_empty(received_files_folder()));
}

TEST_F(TechMessages, AFullDiskFailsTheTransferVisiblyAndKeepsNoPart) {
    std::filesystem::create_directories(received_files_folder());
    std::string why;
    auto mount = test::TmpfsMount::mount(received_files_folder(), 72ull << 20, why);
    if (!mount) GTEST_SKIP() << test::kTmpfsRefused << why;
    begin_session();
    // 8 MiB fit above the margin; a 10 MB file announced as 0 bytes does not.
    handle(file_start(5, "contrato.pdf"));
    const std::string chunk(262'144, 'c');
    for (int i = 0; i < 40; ++i) handle(file_chunk(5, chunk));
    EXPECT_EQ(status_text(*shared_), "Arquivo não recebido: contrato.pdf (espaço em disco insuficiente)");
    handle(file_end(5));
    EXPECT_EQ(status_text(*shared_), "Arquivo não recebido: contrato.pdf (espaço em disco insuficiente)");
    EXPECT_TRUE(std::filesystem::is_empty(received_files_folder()));

    // What still fits is stored whole.
    handle(file_start(6, "nota.txt"));
    handle(file_chunk(6, "cabe"));
    handle(file_end(6));
    EXPECT_EQ(read_file(received_files_folder() / "nota.txt"), "cabe");
    end_session(shared_, "fim", services_ptr_);
}

// A technician that opens transfer after transfer without ending any: each holds a descriptor,
// so only a few are open at once; one over is refused with its reason, and the open ones go on.
TEST_F(TechMessages, OpenTransfersAreCappedAndOneOverIsRefused) {
    begin_session();
    for (std::uint64_t id = 1; id <= 1'100; ++id) handle(file_start(id, fmt::format("f{}.bin", id)));
    EXPECT_EQ(shared_->incoming_files.size(), kMaxOpenIncomingFiles);
    const auto files_in_folder = [&] {
        const std::filesystem::directory_iterator entries(received_files_folder());
        return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
    };
    EXPECT_EQ(files_in_folder(), kMaxOpenIncomingFiles);
    EXPECT_EQ(status_text(*shared_), "Arquivo não recebido: f1100.bin (transferências simultâneas demais)");

    // A refused transfer's chunks and end are ignored; an open one still arrives whole.
    handle(file_chunk(1'000, "ignorado"));
    handle(file_end(1'000));
    handle(file_chunk(1, "primeiro"));
    handle(file_end(1));
    EXPECT_EQ(read_file(received_files_folder() / "f1.bin"), "primeiro");
    // Its end made room for one more; restarting an open id takes none.
    handle(file_start(2, "de novo.bin"));
    handle(file_start(2'000, "novo.bin"));
    EXPECT_EQ(status_text(*shared_), "Recebendo arquivo: novo.bin");
    handle(file_start(2'001, "demais.bin"));
    EXPECT_EQ(status_text(*shared_), "Arquivo não recebido: demais.bin (transferências simultâneas demais)");
    end_session(shared_, "fim", services_ptr_);
}

TEST_F(TechMessages, RestartedTransferIdDropsTheFirstFile) {
    begin_session();
    handle(file_start(4, "um.txt"));
    handle(file_chunk(4, "1"));
    handle(file_start(4, "dois.txt"));
    handle(file_chunk(4, "2"));
    EXPECT_EQ(status_text(*shared_),
              "Recebendo arquivo: dois.txt. Arquivo não recebido: um.txt (transferência interrompida)");
    handle(file_end(4));
    EXPECT_FALSE(std::filesystem::exists(received_files_folder() / "um.txt"));
    EXPECT_EQ(read_file(received_files_folder() / "dois.txt"), "2");
}

}  // namespace
}  // namespace tarvo::client

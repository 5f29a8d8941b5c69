// Clipboard text and files travelling both ways during a session, landing in each side's folder
// under the sender's file name.

#include <fstream>
#include <sstream>

#include "support/child_process.hpp"
#include "support/live_session_test.hpp"
#include "support/tmpfs_mount.hpp"
#include "support/wait.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

class TransferTest : public LiveSessionTest {
protected:
    // Puts text on a display's clipboard; the owner lives as long as the returned process.
    ChildProcess own_clipboard(const std::string& display, const std::filesystem::path& text_file) {
        return ChildProcess({.argv = {"xclip", "-quiet", "-selection", "clipboard", "-i", text_file.string()},
                             .env = {{"DISPLAY", display}}});
    }
    std::filesystem::path write_file(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    bool wait_for_file(const std::filesystem::path& path, const std::string& content) {
        return wait_until([&] { return std::filesystem::exists(path) && read_file(path) == content; }, 30s,
                          200ms);
    }
};

TEST_F(TransferTest, ClipboardTextTravelsBothWays) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    std::string from_client = "copiado no cliente: ação nº 1";
    auto client_owner =
        own_clipboard(live_.client_display(), write_file(live_.artifacts() / "clip-client.txt", from_client));
    EXPECT_TRUE(wait_until([&] { return read_clipboard(live_.tech_display()) == from_client; }, 20s, 250ms))
        << "the client's clipboard text never reached the technician";

    std::string from_tech = "copiado no técnico\nduas linhas";
    auto tech_owner =
        own_clipboard(live_.tech_display(), write_file(live_.artifacts() / "clip-tech.txt", from_tech));
    EXPECT_TRUE(wait_until([&] { return read_clipboard(live_.client_display()) == from_tech; }, 20s, 250ms))
        << "the technician's clipboard text never reached the client";
}

TEST_F(TransferTest, FilesTravelBothWaysUnderTheirOwnNames) {
    ASSERT_NO_FATAL_FAILURE(start_session());
    // Larger than one chunk, so that it arrives in pieces.
    std::string big(700'000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);
    auto report = write_file(live_.client_home().root() / "docs" / "relatório do cliente.bin", big);
    ASSERT_NO_FATAL_FAILURE(send_file_from_client(report));
    EXPECT_TRUE(wait_for_file(technician_received() / "relatório do cliente.bin", big))
        << "the client's file did not arrive in " << technician_received();

    auto note = write_file(live_.tech_home().root() / "envios" / "instruções.txt", "reinicie o roteador\n");
    ASSERT_NO_FATAL_FAILURE(send_file_from_technician(note));
    EXPECT_TRUE(wait_for_file(client_received() / "instruções.txt", "reinicie o roteador\n"))
        << "the technician's file did not arrive in " << client_received();

    // The same name again: the first file stays, the second gets a numbered name.
    ASSERT_NO_FATAL_FAILURE(send_file_from_technician(note));
    EXPECT_TRUE(wait_for_file(client_received() / "instruções (1).txt", "reinicie o roteador\n"));
    EXPECT_EQ(read_file(client_received() / "instruções.txt"), "reinicie o roteador\n");
}

// Both received-files folders on a nearly full file system: neither side shows a partial file under
// its name. The screenshots keep the failure texts of the client's status line and the technician's log.
TEST_F(TransferTest, FilesThatDoNotFitAreNotStored) {
    std::string why;
    auto client_disk = TmpfsMount::mount(client_received(), 8 << 20, why);
    auto tech_disk = client_disk ? TmpfsMount::mount(technician_received(), 8 << 20, why) : nullptr;
    if (!tech_disk) GTEST_SKIP() << kTmpfsRefused << why;
    ASSERT_NO_FATAL_FAILURE(start_session());
    const std::string body(600'000, 'c');
    auto named_entries = [](const std::filesystem::path& folder) {
        std::size_t named = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            named += entry.path().filename().string().front() != '.';
        return named;
    };

    ASSERT_NO_FATAL_FAILURE(
        send_file_from_client(write_file(live_.client_home().root() / "docs" / "contrato.pdf", body)));
    ASSERT_NO_FATAL_FAILURE(
        send_file_from_technician(write_file(live_.tech_home().root() / "envios" / "setup.exe", body)));
    // Nothing appears under a name, however long one waits (bounded).
    EXPECT_FALSE(wait_until(
        [&] { return named_entries(technician_received()) + named_entries(client_received()) > 0; }, 5s,
        200ms));
    EXPECT_TRUE(std::filesystem::is_empty(technician_received()));
    EXPECT_TRUE(std::filesystem::is_empty(client_received()));
    if (auto window = live_.client_window())
        live_.screenshot(live_.client_display(), "client-not-received", window->rect);
    if (auto window = live_.technician_window())
        live_.screenshot(live_.tech_display(), "tech-not-received", window->rect);
}

}  // namespace
}  // namespace tarvo::test

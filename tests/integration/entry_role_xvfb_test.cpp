// The real binary picks its role and server URL from its own file name, its options and
// TARVO_SERVIDOR: each case runs a link to it under a chosen name and sees which peer it talks to.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "codec.hpp"
#include "support/child_process.hpp"
#include "support/free_tcp_port.hpp"
#include "support/tarvo_roles.hpp"
#include "support/test_folders.hpp"
#include "support/wait.hpp"
#include "support/ws_test_server.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class EntryRole : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb_ = std::make_unique<Xvfb>(); }
    static void TearDownTestSuite() { xvfb_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(xvfb_->ok());
        fs::create_directories(home_.root() / "bin");
    }

    // The binary under another name: a hard link, so that the kernel reports that name as the
    // running executable.
    fs::path named_binary(const fs::path& relative) {
        const fs::path path = home_.root() / "bin" / relative;
        fs::create_directories(path.parent_path());
        std::error_code error;
        fs::create_hard_link(tarvo_binary(), path, error);
        if (error) fs::copy_file(tarvo_binary(), path);
        return path;
    }

    // The binary through a symbolic link: the kernel reports the link's target as the running
    // executable, yet the name it was started under is the link's.
    fs::path linked_binary(const fs::path& relative) {
        const fs::path path = home_.root() / "bin" / relative;
        fs::create_directories(path.parent_path());
        fs::create_symlink(fs::absolute(tarvo_binary()), path);
        return path;
    }

    ChildProcess start(const fs::path& binary, std::vector<std::string> args, const char* servidor_env) {
        ProcessSpec spec{.argv = {binary.string()}, .log = artifacts_dir(current_test_name()) / "tarvo.log"};
        spec.argv.insert(spec.argv.end(), args.begin(), args.end());
        spec.env = home_.environment();
        spec.working_dir = home_.root();
        spec.env["DISPLAY"] = xvfb_->display();
        spec.env["NO_AT_BRIDGE"] = "1";
        spec.env["GDK_BACKEND"] = "x11";
        spec.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0";
        if (servidor_env) {
            spec.env["TARVO_SERVIDOR"] = servidor_env;
        } else {
            spec.unset_env.push_back("TARVO_SERVIDOR");
        }
        return ChildProcess(spec);
    }

    // True when the first message on a connection to `server` is the client's Hello.
    static bool greeted_by_a_client(WsTestServer& server) {
        auto connection = server.accept(20s);
        if (!connection) return false;
        auto first = connection->receive(10s);
        if (!first) return false;
        auto msg = decode_client_msg(first->data);
        return msg && std::holds_alternative<ClientMsg::Hello>(msg->value);
    }

    static bool accepts_tcp(std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return connected;
    }

    static std::unique_ptr<Xvfb> xvfb_;
    TestHome home_{"entry-role"};
};

std::unique_ptr<Xvfb> EntryRole::xvfb_;

TEST_F(EntryRole, ClientDialsTheEnvironmentUrlWhenNoOptionNamesOne) {
    WsTestServer server;
    // A folder called "tecnico" does not make the technician: only the file name counts.
    auto client = start(named_binary("tecnico/tarvo"), {}, server.url().c_str());
    EXPECT_TRUE(greeted_by_a_client(server));
    EXPECT_TRUE(client.running());
}

TEST_F(EntryRole, ServidorOptionWinsOverTheEnvironment) {
    WsTestServer from_option;
    WsTestServer from_environment;
    auto client =
        start(named_binary("tarvo"), {"--servidor", from_option.url()}, from_environment.url().c_str());
    EXPECT_TRUE(greeted_by_a_client(from_option));
    EXPECT_EQ(from_environment.accepted_count(), 0);
}

TEST_F(EntryRole, ExecutableNamedTecnicoRunsTheTechnicianWithoutOptions) {
    WsTestServer server;
    const std::uint16_t port = free_tcp_port();
    auto technician =
        start(named_binary("Tarvo-Tecnico"), {"--porta", std::to_string(port)}, server.url().c_str());
    EXPECT_TRUE(wait_until([&] { return accepts_tcp(port); }, 20s));
    EXPECT_EQ(server.accepted_count(), 0);  // the technician never dials TARVO_SERVIDOR
    EXPECT_TRUE(technician.running());
}

TEST_F(EntryRole, SymbolicLinkNamedLikeTheTechnicianRunsTheTechnician) {
    WsTestServer server;
    const std::uint16_t port = free_tcp_port();
    auto technician =
        start(linked_binary("tarvo-tecnico"), {"--porta", std::to_string(port)}, server.url().c_str());
    EXPECT_TRUE(wait_until([&] { return accepts_tcp(port); }, 20s));
    EXPECT_EQ(server.accepted_count(), 0);
    EXPECT_TRUE(technician.running());
}

}  // namespace
}  // namespace tarvo::test

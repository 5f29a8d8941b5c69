// A role that cannot open its window says so on its error output and ends with a non-zero exit
// code: with no display at all, and (the technician) on a display without the OpenGL it needs.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "support/child_process.hpp"
#include "support/tarvo_roles.hpp"
#include "support/test_folders.hpp"
#include "support/xvfb.hpp"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

struct FailureCase {
    const char* label;
    std::vector<std::string> args;
    bool with_display;  // on a display whose OpenGL stops short of the version the window asks for
    const char* message;
};

class StartupFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    static void SetUpTestSuite() { xvfb_ = std::make_unique<Xvfb>(); }
    static void TearDownTestSuite() { xvfb_.reset(); }
    static std::unique_ptr<Xvfb> xvfb_;
};
std::unique_ptr<Xvfb> StartupFailure::xvfb_;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_P(StartupFailure, SaysSoAndEndsWithAnErrorCode) {
    const FailureCase& c = GetParam();
    TestHome home("startup-failure");
    ProcessSpec spec{.argv = {tarvo_binary().string()},
                     .env = home.environment(),
                     .log = artifacts_dir(current_test_name()) / "tarvo.log"};
    spec.argv.insert(spec.argv.end(), c.args.begin(), c.args.end());
    if (c.with_display) {
        ASSERT_TRUE(xvfb_->ok());
        spec.env["DISPLAY"] = xvfb_->display();
        spec.env["MESA_GL_VERSION_OVERRIDE"] = "2.1";
    } else {
        spec.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    }
    const std::optional<int> code = run_command(spec, 30s);
    ASSERT_TRUE(code) << "still running 30 s after it could not open its window";
    EXPECT_EQ(*code, 1);
    EXPECT_NE(read_file(spec.log).find(c.message), std::string::npos) << read_file(spec.log);
}

const char* const kTechMessage = "Tarvo: não foi possível abrir a janela do técnico";
const char* const kClientMessage = "Tarvo: não foi possível abrir a janela do cliente";

INSTANTIATE_TEST_SUITE_P(
    Roles, StartupFailure,
    ::testing::Values(
        FailureCase{"TechnicianWithoutDisplay", {"--tecnico", "--porta", "0"}, false, kTechMessage},
        FailureCase{"ClientWithoutDisplay", {"--servidor", "ws://127.0.0.1:9/ws"}, false, kClientMessage},
        FailureCase{"TechnicianWithoutOpenGl3", {"--tecnico", "--porta", "0"}, true, kTechMessage}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tarvo::test

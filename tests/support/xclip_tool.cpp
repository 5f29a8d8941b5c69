#include "support/xclip_tool.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/clipboard.hpp"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

fs::path scratch_file(const char* name) {
    auto folder = fs::temp_directory_path() / ("tarvo-xclip-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder / name;
}

}  // namespace

bool xclip_offers(const Xvfb& xvfb, const std::string& text, const std::string& type) {
    auto before = platform::clipboard_change_counter().value_or(0);
    auto path = scratch_file("in");
    std::ofstream(path, std::ios::binary) << text;
    if (xvfb.run("timeout 10 xclip -selection clipboard -t " + type + " -i " + path.string()) != 0)
        return false;
    // xclip's background child takes the selection after the command returned.
    for (int i = 0; i < 500; ++i) {
        if (platform::clipboard_change_counter().value_or(0) != before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A few megabytes in INCR chunks take xsel many seconds on a loaded machine: the bound is for a
// tool that hangs, not a slow one.
std::optional<std::string> clipboard_tool_reads(const Xvfb& xvfb, const std::string& command) {
    auto path = scratch_file("out");
    if (xvfb.run("timeout 60 " + command + " > " + path.string()) != 0) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace tarvo::test

#include "support/test_folders.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tarvo::test {

std::filesystem::path artifacts_dir(const std::string& name) {
    std::filesystem::path base;
    if (const char* chosen = std::getenv("TARVO_ARTIFACTS_DIR"); chosen && *chosen)
        base = chosen;
    else if (const char* binary = std::getenv("TARVO_BINARY"))
        base = std::filesystem::path(binary).parent_path() / "artifacts";
    else
        base = std::filesystem::temp_directory_path() / "tarvo-artifacts";
    auto dir = base / name;
    std::filesystem::create_directories(dir);
    return dir;
}

std::string current_test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

TestHome::TestHome(const std::string& label) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("tarvo-" + label + "-XXXXXX")).string();
    if (char* made = mkdtemp(pattern.data())) root_ = made;
    for (const auto& dir :
         {desktop(), downloads(), local_app_data(), root_ / ".config", root_ / ".cache", root_ / "runtime"})
        std::filesystem::create_directories(dir);
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    // GLib reads the user's folders from here; without it Downloads would not be known.
    std::ofstream(root_ / ".config" / "user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
}

TestHome::~TestHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::map<std::string, std::string> TestHome::environment() const {
    return {{"HOME", root_.string()},
            {"XDG_CONFIG_HOME", (root_ / ".config").string()},
            {"XDG_DATA_HOME", local_app_data().string()},
            {"XDG_CACHE_HOME", (root_ / ".cache").string()},
            {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}};
}

}  // namespace tarvo::test

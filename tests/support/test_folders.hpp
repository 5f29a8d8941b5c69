#pragma once

// Folders that belong to one test: a fresh home with its own XDG folders (so that received
// files and the consent file land here), and the folder where screenshots and logs are kept.

#include <filesystem>
#include <map>
#include <string>

namespace tarvo::test {

// $TARVO_ARTIFACTS_DIR/<name>/, else build/<preset>/artifacts/<name>/ next to the binary under
// test; created on demand.
std::filesystem::path artifacts_dir(const std::string& name);

// The current test's "Suite.Name", made safe for a folder name.
std::string current_test_name();

class TestHome {
public:
    explicit TestHome(const std::string& label);
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path desktop() const { return root_ / "Desktop"; }
    std::filesystem::path downloads() const { return root_ / "Downloads"; }
    std::filesystem::path local_app_data() const { return root_ / ".local" / "share"; }

    // HOME and XDG_* pointing into this home, for a child process.
    std::map<std::string, std::string> environment() const;

private:
    std::filesystem::path root_;
};

}  // namespace tarvo::test

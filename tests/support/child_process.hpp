#pragma once

// A program started by a test, ended when the owner goes away. The child runs in its own
// process group, so whatever it starts in turn is ended with it.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::test {

struct ProcessSpec {
    std::vector<std::string> argv{};           // argv[0] is looked up on PATH
    std::map<std::string, std::string> env{};  // set on top of the test's own environment
    std::vector<std::string> unset_env{};      // removed from it
    std::filesystem::path log{};               // stdout and stderr go here; /dev/null when empty
    std::filesystem::path working_dir{};       // the test's own when empty
};

class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(const ProcessSpec& spec);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    bool running();

    // The exit code, or 128 + signal; nothing when it is still running after `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

    // SIGTERM to the group, then SIGKILL when it has not gone within `grace`.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

private:
    void reap(int status);
    int pid_ = -1;
    std::optional<int> exit_code_;
};

// Runs a command to its end, at most `timeout`; its exit code, or nothing on a time-out.
std::optional<int> run_command(const ProcessSpec& spec, std::chrono::milliseconds timeout);

// Like run_command, and also returns what the command wrote on stdout.
struct CommandOutput {
    std::optional<int> exit_code;
    std::string out;
};
CommandOutput capture_command(const ProcessSpec& spec, std::chrono::milliseconds timeout);

}  // namespace tarvo::test

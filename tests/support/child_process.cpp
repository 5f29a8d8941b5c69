#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

namespace tarvo::test {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void exec_child(const ProcessSpec& spec, int out_fd, int err_fd) {
    setpgid(0, 0);
    // The test may block signals in its threads; the child starts clean.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    if (out_fd >= 0) dup2(out_fd, STDOUT_FILENO);
    if (err_fd >= 0) dup2(err_fd, STDERR_FILENO);
    for (const auto& name : spec.unset_env) unsetenv(name.c_str());
    for (const auto& [name, value] : spec.env) setenv(name.c_str(), value.c_str(), 1);
    if (!spec.working_dir.empty() && chdir(spec.working_dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

int open_log(const std::filesystem::path& log) {
    if (log.empty()) return open("/dev/null", O_WRONLY | O_CLOEXEC);
    return open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

int spawn(const ProcessSpec& spec, int out_fd, int err_fd) {
    if (spec.argv.empty()) return -1;
    pid_t pid = fork();
    if (pid == 0) exec_child(spec, out_fd, err_fd);
    if (pid > 0) setpgid(pid, pid);  // also from here, so that a kill right after fork hits the group
    return pid;
}

}  // namespace

ChildProcess::ChildProcess(const ProcessSpec& spec) {
    int fd = open_log(spec.log);
    pid_ = spawn(spec, fd, fd);
    if (fd >= 0) close(fd);
}

ChildProcess::~ChildProcess() {
    stop(std::chrono::milliseconds(1000));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exit_code_(std::exchange(other.exit_code_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        stop();
        pid_ = std::exchange(other.pid_, -1);
        exit_code_ = std::exchange(other.exit_code_, std::nullopt);
    }
    return *this;
}

void ChildProcess::reap(int status) {
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::running() {
    if (pid_ <= 0 || exit_code_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reap(status);
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (running()) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exit_code_;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    if (running()) {
        kill(-pid_, SIGTERM);
        if (!wait_for_exit(grace)) {
            kill(-pid_, SIGKILL);
            int status = 0;
            if (waitpid(pid_, &status, 0) == pid_) reap(status);
        }
    }
    // Leftovers of the group (a helper that the program started) go too.
    kill(-pid_, SIGKILL);
    pid_ = -1;
}

std::optional<int> run_command(const ProcessSpec& spec, std::chrono::milliseconds timeout) {
    ChildProcess child(spec);
    auto code = child.wait_for_exit(timeout);
    child.stop();
    return code;
}

CommandOutput capture_command(const ProcessSpec& spec, std::chrono::milliseconds timeout) {
    CommandOutput result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    int err = open_log(spec.log);
    pid_t pid = spawn(spec, fds[1], err);
    close(fds[1]);
    if (err >= 0) close(err);
    if (pid <= 0) {
        close(fds[0]);
        return result;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    auto deadline = Clock::now() + timeout;
    char buffer[4096];
    bool open_pipe = true;
    int status = 0;
    bool exited = false;
    while (Clock::now() < deadline) {
        while (open_pipe) {
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                result.out.append(buffer, static_cast<std::size_t>(n));
            } else {
                if (n == 0) open_pipe = false;
                break;
            }
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        if (exited && !open_pipe) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fds[0]);
    if (!exited) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        return result;
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace tarvo::test

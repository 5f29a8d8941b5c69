// The screen stream from end to end: the real client binary on a 1920x1080 virtual display,
// streaming over loopback to the technician's connection handling running in this process.
// Reports frames and bytes per second, the time from a change on the client's screen to the new
// pixels in the technician's frame buffer, and the CPU time of each role per frame, for an idle
// desktop and for a full-screen terminal printing text 30 times a second. It never fails.
//
//   stream_bench [seconds per phase, default 20]
//   stream_bench A30 [seconds, default 20]
//   stream_bench A30-window [seconds, default 20]
//   stream_bench A30-4K|PAN|PAGE [seconds, default 20]
//
// A30 is the workload on which the VNC servers of X11 are compared (run x11vnc on it with
// /work/shared/peer-bench/run_peer.sh in the same run): a root of plain #3a6ea5 and a
// full-screen antialiased xterm to which a30_ticker.py writes 20 lines of a colour `ls -lR /usr`
// every 1/30 s. The 64x64 marker that times changes toggles 4 times a second on top.
// A30-window runs the same workload to the real technician window on a display of its own, so
// that its CPU includes drawing and the texture upload; it reports CPU per second of each role, and
// the window's alone and in a static session.
// A30-4K: the same terminal at +0+0 of a 3840x2160 screen, the rest static. PAN: a 1920x1080 screen
// on which a photo-like picture is panned 8 pixels a frame at 30 frames/s (ffplay, ImageMagick).
// PAGE: a desktop picture on the root and one 480x270 window of moving video (ffplay).

#include <X11/Xlib.h>
#include <fmt/core.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "desktop_picture.hpp"
#include "platform/process_setup.hpp"
#include "support/child_process.hpp"
#include "support/client_window_driver.hpp"
#include "support/live_session.hpp"
#include "support/tarvo_roles.hpp"
#include "support/tech_core_host.hpp"
#include "support/tech_window_driver.hpp"
#include "support/test_folders.hpp"
#include "support/wait.hpp"
#include "support/xvfb.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace t = tarvo::test;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kMarkerSize = 64;
constexpr int kMarkerX = kWidth - 2 * kMarkerSize, kMarkerY = 2 * kMarkerSize;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long this_thread_id() {
    return static_cast<long>(syscall(SYS_gettid));
}

// CPU seconds of one process, or of the threads of this process except `excluded`.
double process_cpu_seconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Context switches of every thread of a process (threads that ended are not counted).
std::uint64_t process_context_switches(int pid) {
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            const auto colon = line.find(':');
            if (colon == std::string::npos || line.find("ctxt_switches") == std::string::npos) continue;
            total += std::stoull(line.substr(colon + 1));
        }
    }
    return total;
}

double own_cpu_seconds_except(const std::set<long>& excluded) {
    double total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        long tid = std::stol(task.path().filename().string());
        if (excluded.count(tid)) continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string skip;
        for (int i = 3; i < 14; ++i) fields >> skip;
        double utime = 0, stime = 0;
        fields >> utime >> stime;
        total += (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return total;
}

// A small window on top of everything that turns black and white on command: the change whose
// arrival in the frame buffer is timed.
class Marker {
public:
    explicit Marker(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        if (!d_) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(d_, DefaultScreen(d_));
        w_ = XCreateWindow(d_, DefaultRootWindow(d_), kMarkerX, kMarkerY, kMarkerSize, kMarkerSize, 0,
                           CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        gc_ = XCreateGC(d_, w_, 0, nullptr);
        XMapRaised(d_, w_);
        XSync(d_, False);
    }
    ~Marker() {
        if (!d_) return;
        XFreeGC(d_, gc_);
        XDestroyWindow(d_, w_);
        XCloseDisplay(d_);
    }
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;

    // Paints the marker and returns once the server has done it.
    void paint(bool white) {
        XRaiseWindow(d_, w_);
        XSetForeground(d_, gc_,
                       white ? WhitePixel(d_, DefaultScreen(d_)) : BlackPixel(d_, DefaultScreen(d_)));
        XFillRectangle(d_, w_, gc_, 0, 0, kMarkerSize, kMarkerSize);
        XSync(d_, False);
    }

private:
    Display* d_;
    Window w_ = 0;
    GC gc_ = nullptr;
};

struct PhaseFigures {
    std::string name{};
    double duration = 0;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    double client_cpu = 0;
    double tech_cpu = 0;
    std::uint64_t client_switches = 0;
    std::vector<double> latencies_ms{};
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void print(const PhaseFigures& f) {
    double fps = f.frames / f.duration;
    fmt::print("\n{}  ({:.0f} s)\n", f.name, f.duration);
    fmt::print("  frames/s                   {:8.1f}\n", fps);
    fmt::print("  bytes/s                    {:8.2f} MB/s\n", f.bytes / f.duration / 1e6);
    fmt::print("  client CPU                 {:8.1f} % of one core", 100 * f.client_cpu / f.duration);
    if (f.frames) fmt::print(", {:.2f} ms per frame", 1000 * f.client_cpu / f.frames);
    if (f.frames)
        fmt::print("\n  client context switches    {:8.1f} per frame",
                   static_cast<double>(f.client_switches) / static_cast<double>(f.frames));
    fmt::print("\n  technician CPU             {:8.1f} % of one core", 100 * f.tech_cpu / f.duration);
    if (f.frames) fmt::print(", {:.2f} ms per frame", 1000 * f.tech_cpu / f.frames);
    fmt::print("\n");
    if (!f.latencies_ms.empty())
        fmt::print("  change to frame buffer     median {:.1f} ms, p95 {:.1f} ms ({} changes)\n",
                   percentile(f.latencies_ms, 0.5), percentile(f.latencies_ms, 0.95), f.latencies_ms.size());
}

}  // namespace

// The A30 workload's terminal, with its text made once in `work`.
t::ChildProcess start_a30_terminal(const std::string& display, const std::filesystem::path& work) {
    const auto listing = work / "lslR.txt";
    if (!std::filesystem::exists(listing))
        std::system(("ls -lR --color=always /usr > " + listing.string() + " 2>/dev/null").c_str());
    const auto ticker = std::filesystem::path(TARVO_BENCH_DIR) / "a30_ticker.py";
    return t::ChildProcess(
        {.argv = {"xterm", "-geometry", "239x71+0+0", "-fa", "monospace", "-fs", "9", "-bg", "black", "-fg",
                  "white", "-e", "python3", ticker.string(), listing.string(), "20", "30"},
         .env = {{"DISPLAY", display}}});
}

// Both real roles, the technician's window showing the client's A30 desktop.
int run_a30_window(double phase_seconds) {
    t::LiveSession live(
        {.tech_width = kWidth, .tech_height = kHeight, .client_width = kWidth, .client_height = kHeight});
    if (!live.displays_ok()) {
        fmt::print("stream_bench: Xvfb did not start; nothing measured\n");
        return 1;
    }
    live.start_technician();
    auto tech_window = live.technician_window();
    if (!tech_window) {
        fmt::print("stream_bench: no technician window; nothing measured\n");
        return 1;
    }
    t::TechWindowDriver tech(live.tech_display(), *tech_window);
    auto tech_cpu = [&] { return process_cpu_seconds(live.technician().process.pid()); };
    // The window alone, listing no client, for a few seconds.
    std::this_thread::sleep_for(2s);
    const double idle0 = tech_cpu();
    const auto idle_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(phase_seconds, 10.0)));
    const double idle = (tech_cpu() - idle0) / seconds(Clock::now() - idle_start);
    std::system(("DISPLAY=" + live.client_display() + " xsetroot -solid '#3a6ea5'").c_str());
    live.start_client();
    if (!t::wait_until([&] { return tech.card_buttons().size() == 1; }, 30s) || !tech.click_card_button(0)) {
        fmt::print("stream_bench: the client's card never showed; nothing measured\n");
        return 1;
    }
    auto dialog = live.consent_dialog();
    if (!dialog || !t::answer_question(live.client_display(), *dialog, true)) {
        fmt::print("stream_bench: no consent question; nothing measured\n");
        return 1;
    }
    const auto work = t::artifacts_dir("stream_bench_a30");
    std::filesystem::create_directories(work);
    t::ChildProcess terminal = start_a30_terminal(live.client_display(), work);
    std::this_thread::sleep_for(5s);
    auto client_cpu = [&] { return process_cpu_seconds(live.client().process.pid()); };
    const double tech0 = tech_cpu(), client0 = client_cpu();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(phase_seconds));
    const double duration = seconds(Clock::now() - start);
    const double tech_used = tech_cpu() - tech0, client = client_cpu() - client0;
    fmt::print(
        "A30 to the technician window ({:.0f} s)\n  client CPU      {:6.1f} % of one core\n"
        "  technician CPU  {:6.1f} % of one core ({:.2f}x the client's)\n",
        duration, 100 * client / duration, 100 * tech_used / duration, client > 0 ? tech_used / client : 0.0);
    terminal.stop();
    // The same session once nothing changes on the client's screen.
    std::this_thread::sleep_for(3s);
    const double static0 = tech_cpu();
    const auto static_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(phase_seconds, 10.0)));
    const double still = (tech_cpu() - static0) / seconds(Clock::now() - static_start);
    fmt::print("  technician CPU with no client listed {:.2f} % of one core, in a static session {:.2f} %\n",
               100 * idle, 100 * still);
    return 0;
}

struct Workload {
    std::string name;
    int width = kWidth, height = kHeight;
    bool marker = true;  // the timed marker toggles during the phase
};

std::optional<Workload> workload_named(const std::string& name) {
    if (name == "A30")
        return Workload{"A30: xterm 239x71 monospace 9, 20 lines of ls -lR at 30 Hz, root #3a6ea5"};
    if (name == "A30-4K") return Workload{"A30 on a 3840x2160 screen", 3840, 2160};
    if (name == "PAN")
        return Workload{"PAN: a photo-like picture panned 8 px a frame at 30 fps", kWidth, kHeight, false};
    if (name == "PAGE")
        return Workload{"PAGE: a static desktop picture and a 480x270 moving window", kWidth, kHeight, false};
    return std::nullopt;
}

// The workload's programs on `display`, their files made once in `work`.
std::vector<t::ChildProcess> start_workload(const std::string& name, const std::string& display,
                                            const std::filesystem::path& work) {
    std::vector<t::ChildProcess> programs;
    const std::map<std::string, std::string> env = {
        {"DISPLAY", display}, {"SDL_RENDER_DRIVER", "software"}, {"SDL_AUDIODRIVER", "dummy"}};
    if (name == "A30" || name == "A30-4K") {
        programs.push_back(start_a30_terminal(display, work));
    } else if (name == "PAN") {
        const auto plasma = work / "plasma.png";
        if (!std::filesystem::exists(plasma))
            std::system(
                ("convert -seed 7 -size 3840x2160 plasma:fractal -blur 0x1 " + plasma.string()).c_str());
        programs.push_back(
            t::ChildProcess({.argv = {"ffplay", "-loglevel", "error", "-an", "-noborder", "-left", "0",
                                      "-top", "0", "-x", "1920", "-y", "1080", "-f", "lavfi",
                                      "movie=" + plasma.string() +
                                          ",loop=loop=-1:size=1:start=0,setpts=N/30/"
                                          "TB,crop=1920:1080:'mod(n*8,1920)':'mod(n*3,1080)'"},
                             .env = env}));
    } else if (name == "PAGE") {
        const auto desktop = work / "desktop.ppm";
        if (!std::filesystem::exists(desktop))
            tarvo::bench::DesktopPicture(kWidth, kHeight).write_ppm(desktop);
        std::system(("DISPLAY=" + display + " display -window root " + desktop.string()).c_str());
        programs.push_back(t::ChildProcess(
            {.argv = {"ffplay", "-loglevel", "error", "-an", "-noborder", "-left", "1100", "-top", "120",
                      "-x", "480", "-y", "270", "-f", "lavfi", "testsrc2=size=480x270:rate=30"},
             .env = env}));
    }
    return programs;
}

int main(int argc, char** argv) {
    tarvo::platform::prepare_process();
    const std::optional<Workload> workload = argc > 1 ? workload_named(argv[1]) : std::nullopt;
    const std::string workload_key = workload ? argv[1] : "";
    const bool a30 = workload.has_value();
    const int width = workload ? workload->width : kWidth, height = workload ? workload->height : kHeight;
    if (!std::getenv("TARVO_BINARY")) {
        auto beside = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tarvo";
        setenv("TARVO_BINARY", beside.c_str(), 1);
    }
    if (argc > 1 && std::string(argv[1]) == "A30-window")
        return run_a30_window(argc > 2 ? std::atof(argv[2]) : 20.0);
    if (a30) {
        --argc;
        ++argv;
    }
    double phase_seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    if (phase_seconds <= 0) phase_seconds = 20.0;
    std::set<long> bench_threads{this_thread_id()};

    t::Xvfb xvfb({.width = width, .height = height, .depth = 24, .fbdir = {}});
    if (!xvfb.ok()) {
        fmt::print("stream_bench: Xvfb did not start; nothing measured\n");
        return 1;
    }
    xvfb.run(a30 ? "xsetroot -solid '#3a6ea5'" : "xsetroot -solid '#3a4a5a'");

    auto server = t::TechCoreHost::start();
    if (!server) {
        fmt::print("stream_bench: the technician's server did not start; nothing measured\n");
        return 1;
    }

    // A consent given a minute ago: the request is accepted without a question.
    t::TestHome home("bench-client");
    auto url = t::local_server_url(server->port());
    std::filesystem::create_directories(home.local_app_data() / "Tarvo");
    std::ofstream(home.local_app_data() / "Tarvo" / "consentimento.txt") << url << "\n"
                                                                         << (std::time(nullptr) - 60) << "\n";
    auto log = t::artifacts_dir("stream_bench") / "client.log";
    std::filesystem::remove(log);
    auto client = t::start_client_role({.display = xvfb.display(),
                                        .server_url = url,
                                        .computer_name = "BENCH",
                                        .user_name = "bench",
                                        .home = &home,
                                        .log = log});

    if (!server->wait_for_client(30s) || !server->start_session(30s) ||
        !server->wait_for_frame_after(0, 30s)) {
        fmt::print("stream_bench: no session with the client (see {}); nothing measured\n", log.string());
        return 1;
    }
    Marker marker(xvfb.display());

    auto run_phase = [&](const std::string& name, bool changing) {
        PhaseFigures f{.name = name};
        std::this_thread::sleep_for(1s);  // let the previous phase's frames drain
        auto start = Clock::now();
        auto counters = server->counters();
        double client_cpu = process_cpu_seconds(client.process.pid());
        const std::uint64_t client_switches = process_context_switches(client.process.pid());
        double tech_cpu = own_cpu_seconds_except(bench_threads);
        bool white = false;
        while (Clock::now() - start < std::chrono::duration<double>(phase_seconds)) {
            if (!changing) {
                std::this_thread::sleep_for(100ms);
                continue;
            }
            white = !white;
            marker.paint(white);
            auto changed = Clock::now();
            auto grey = [white](std::array<std::uint8_t, 4> p) {
                return std::abs(int(p[1]) - (white ? 255 : 0)) < 40;
            };
            auto arrived =
                server->wait_for_pixel(kMarkerX + kMarkerSize / 2, kMarkerY + kMarkerSize / 2, grey, 2s);
            if (arrived) f.latencies_ms.push_back(1000 * seconds(*arrived - changed));
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + std::rand() % 100));
        }
        f.duration = seconds(Clock::now() - start);
        auto after = server->counters();
        f.frames = after.frames - counters.frames;
        f.bytes = after.bytes - counters.bytes;
        f.client_cpu = process_cpu_seconds(client.process.pid()) - client_cpu;
        f.client_switches = process_context_switches(client.process.pid()) - client_switches;
        f.tech_cpu = own_cpu_seconds_except(bench_threads) - tech_cpu;
        return f;
    };

#ifdef NDEBUG
    const char* build = "optimised build";
#else
    const char* build = "debug build: figures are not representative";
#endif
    fmt::print("Tarvo stream benchmark: {}x{} virtual display, {} cores, {}\n", width, height,
               std::thread::hardware_concurrency(), build);
    std::fflush(stdout);
    if (workload) {
        const auto work = t::artifacts_dir("stream_bench_a30");
        std::filesystem::create_directories(work);
        std::vector<t::ChildProcess> programs = start_workload(workload_key, xvfb.display(), work);
        std::this_thread::sleep_for(3s);
        print(run_phase(workload->name, workload->marker));
        for (t::ChildProcess& program : programs) program.stop();
        client.process.stop();
        return 0;
    }
    auto idle = run_phase("Idle desktop", false);
    print(idle);
    std::fflush(stdout);

    // A full-screen terminal (the "fixed" font is 6x13 pixels) printing 20 lines 30 times a second.
    t::ChildProcess terminal(
        {.argv =
             {"xterm", "-geometry", "320x84+0+0", "-b", "0", "-e", "sh", "-c",
              "i=0; while :; do j=0; while [ $j -lt 20 ]; do "
              "echo \"linha $i.$j o rato roeu a roupa do rei de roma 0123456789 abcdefghijklmnopqrstuvwxyz "
              "ABCDEFGHIJKLMNOPQRSTUVWXYZ $(date +%N)\"; j=$((j+1)); done; i=$((i+1)); sleep 0.033; done"},
         .env = {{"DISPLAY", xvfb.display()}}});
    std::this_thread::sleep_for(2s);
    auto busy = run_phase("Full-screen terminal, 20 lines at 30 Hz, with a 64x64 marker toggling", true);
    print(busy);

    fmt::print(
        "\nReference (same machine kind, 1920x1080, terminal at 30 Hz, JPEG quality 70):\n"
        "  x11vnc 0.9.16:            about 28 frames/s, 4.4 MB/s, 27% of one core, 9.6 ms CPU per frame\n"
        "  TigerVNC x0vncserver 1.12: about 40 frames/s, 4.6 MB/s, 29-35% of one core\n"
        "Goals: 25 frames/s without falling behind; client CPU per frame below 9.6 ms;\n"
        "  change to frame buffer at most 80 ms at the median; idle under 3% of one core, nothing sent\n");
    terminal.stop();
    client.process.stop();
    return 0;
}

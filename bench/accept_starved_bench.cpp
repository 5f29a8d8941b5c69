// The technician's accept loop while the process is out of descriptors: the CPU the whole
// process spends per second of wall time (its "cpu_share"), which waiting between attempts keeps
// small where retrying at once would take a core.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "tech/server/local_server.hpp"
#include "tech/tech_state.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tarvo;
namespace asio = boost::asio;
using asio::ip::tcp;

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_AcceptWhileOutOfDescriptors(benchmark::State& state) {
    asio::io_context runtime(4);
    tcp::acceptor acceptor(runtime, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    auto tech_state = std::make_shared<tech::TechState>();
    asio::co_spawn(
        runtime,
        tech::accept_connections(acceptor, tech_state,
                                 {.handshake_timeout = 60s, .hello_timeout = 60s, .max_pending = 10'000}),
        asio::detached);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back([&] { runtime.run(); });

    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    const std::size_t before = open_descriptors();
    asio::io_context clients;
    std::vector<std::unique_ptr<tcp::socket>> flood;
    {
        rlimit lowered = saved;
        lowered.rlim_cur = before + 40;
        setrlimit(RLIMIT_NOFILE, &lowered);
        // Each connection takes a descriptor here and one in the server once accepted: the server
        // runs out, and the rest wait in the listen queue.
        for (int i = 0; i < 40; ++i) {
            auto socket = std::make_unique<tcp::socket>(clients);
            boost::system::error_code error;
            socket->connect(acceptor.local_endpoint(), error);
            if (error) break;
            flood.push_back(std::move(socket));
        }
        double spent = 0;
        double wall = 0;
        for (auto _ : state) {
            const double cpu_start = cpu_seconds();
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(200ms);
            spent += cpu_seconds() - cpu_start;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.counters["cpu_share"] = wall > 0 ? spent / wall : 0;
        flood.clear();
        setrlimit(RLIMIT_NOFILE, &saved);
    }
    // The server takes the closed connections from its queue and ends them; a runtime stopped
    // while they are still on it would destroy them half-way.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (open_descriptors() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    runtime.stop();
    for (auto& worker : workers) worker.join();
}
BENCHMARK(BM_AcceptWhileOutOfDescriptors)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

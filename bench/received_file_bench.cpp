// Receiving many files of one name: each gets the next numbered name, and the cost per file stays
// flat however long the run already is.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "received_file.hpp"

namespace {

namespace fs = std::filesystem;

void BM_ReceiveRunOfOneName(benchmark::State& state) {
    const auto files = static_cast<int>(state.range(0));
    const fs::path folder = fs::temp_directory_path() / ("tarvo-bench-names-" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        tarvo::NameNumbering names;
        state.ResumeTiming();
        for (int i = 0; i < files; ++i) {
            auto file = tarvo::ReceivedFile::begin(folder, "contrato.pdf");
            if (!file || !file->finish(names)) state.SkipWithError("a file was not stored");
        }
    }
    fs::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_ReceiveRunOfOneName)->Arg(100)->Arg(3'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

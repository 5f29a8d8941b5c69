// parallel_for and parallel_reduce on all hardware threads.
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <cstdio>
#include <vector>

int main() {
    const long n = 2'000'000;
    std::vector<long> v(n);
    // The subranges do not overlap, so each element has one writer and no lock is needed.
    tbb::parallel_for(tbb::blocked_range<long>(0, n), [&](const tbb::blocked_range<long>& r) {
        for (long i = r.begin(); i != r.end(); ++i) v[i] = i;
    });
    // Each subrange adds to the acc it is given, starting from 0, and the last lambda joins
    // partial sums. Integer addition gives the same total however the range is split.
    long sum = tbb::parallel_reduce(
        tbb::blocked_range<long>(0, n), 0L,
        [&](const tbb::blocked_range<long>& r, long acc) {
            for (long i = r.begin(); i != r.end(); ++i) acc += v[i] % 7;
            return acc;
        },
        [](long a, long b) { return a + b; });
    // Computed from the index rather than from v, so a wrong fill above shows up too.
    long expected = 0;
    for (long i = 0; i < n; ++i) expected += i % 7;
    std::printf("tbb: %d threads, sum %ld (expected %ld)\n", tbb::info::default_concurrency(), sum, expected);
    return sum == expected ? 0 : 1;
}

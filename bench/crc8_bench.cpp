// Throughput of the frame CRC-8 over a header-sized, a measurement-sized and a full frame buffer.
#include "link/frame.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
void BM_ComputeCrc8(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        buf[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(buf.data());
        std::uint8_t crc = ComputeCrc8(buf.data(), 0, size);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_ComputeCrc8)->Arg(8)->Arg(40)->Arg(1024);
} // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: MIT
#include "Composer.h"
#include "LogFormat.h"

#include <benchmark/benchmark.h>

#include <string>

namespace tallyvane {
namespace {

// Only the entries take lineEnd; the two head lines keep CR LF. The count stays 123456 whatever
// entries is. With the default ending an entry is 19 bytes, so ten entries make 31 + 190 = 221
// bytes.
std::string LogOf(std::int64_t entries, std::string_view lineEnd = "\r\n") {
    std::string log = "123456\r\nDtT\x87Part1\x87Part2\x87Part3\r\n";
    for (std::int64_t i = 0; i < entries; ++i)
        log.append("12/22/26\t01:30:06").append(lineEnd);
    return log;
}

void BM_ReadLog(benchmark::State& state) {
    const std::string log = LogOf(state.range(0));
    for (auto _ : state) {
        // A fresh state each time, so no pass starts with the lines of the one before.
        LogState read;
        ReadLog(ByteBuffer(log), read);
        benchmark::DoNotOptimize(read.LineCount);
    }
    // Total bytes over all passes, from which the library reports throughput.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_ReadLog)->Arg(10)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadLogWithLoneCrLines(benchmark::State& state) {
    const std::string log = LogOf(state.range(0), "\r");
    for (auto _ : state) {
        LogState read;
        ReadLog(ByteBuffer(log), read);
        benchmark::DoNotOptimize(read.LineCount);
    }
}
BENCHMARK(BM_ReadLogWithLoneCrLines)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ComposeEntry(benchmark::State& state) {
    const RegionalFormats formats;
    // A fixed time keeps the system clock out of the measurement.
    const Clock clock = [] { return LocalDateTime{2004, 7, 3, 21, 5, 7}; };
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ComposeEntry("1S2S3SNSDtTSlSL", {"a", "b", "c", "42"}, formats, clock));
}
BENCHMARK(BM_ComposeEntry);

} // namespace
} // namespace tallyvane

// Defines main, so it must stand outside the namespaces.
BENCHMARK_MAIN();

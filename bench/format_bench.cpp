// The fixed-point fields of the observation records against the printf conversions they replace.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "rinex_format.h"

namespace {

// The fixed seed gives each run, and both sides of a format/snprintf pair, the same numbers from
// lo up to but not including hi. The size must stay a power of two in step with the callers' mask:
// `i & 4095` maps 4096 back to 0 without a division inside the timed loop.
std::vector<double> values(double lo, double hi) {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<double> v(4096);
    for (double& x : v) {
        x = dist(rng);
    }
    return v;
}

void BM_F14_3_format(benchmark::State& state) {
    // Below 1e9 in magnitude a number has at most nine integer digits, so with sign, point and
    // three decimals -999999999.999 fills the 14 columns exactly.
    const std::vector<double> v = values(-1e9, 1e9);
    char buf[FIXED_FIELD_MAX];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F14_3_format(buf, v[i++ & 4095]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_F14_3_format);

// The satellite-line mix: pseudoranges, carrier phases of either sign, Doppler shifts, zeros of
// the empty second frequency.
std::vector<double> record_values() {
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> pr(1.9e7, 4e7);
    std::uniform_real_distribution<double> phase(-1e9, 1e9);
    // Drawn as float and widened later, so these entries carry only single precision.
    std::uniform_real_distribution<float> doppler(-5000.0F, 5000.0F);
    std::vector<double> v(4096);
    for (std::size_t i = 0; i < v.size(); ++i) {
        switch (i % 4) {
            case 0:
                v[i] = pr(rng);
                break;
            case 1:
                v[i] = phase(rng);
                break;
            case 2:
                v[i] = static_cast<double>(doppler(rng));
                break;
            default:
                // About one in eight of these slots is zero, hence roughly one in 32 of the whole
                // mix.
                v[i] = rng() % 8 == 0 ? 0.0 : pr(rng);
                break;
        }
    }
    return v;
}

void BM_F14_3_format_then_records(benchmark::State& state) {
    const std::vector<double> v = record_values();
    // Two bytes beyond the field, for the two characters passed after it.
    char buf[FIXED_FIELD_MAX + 2];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F14_3_format_then(buf, v[i++ & 4095], ' ', ' '));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_F14_3_format_then_records);

void BM_snprintf_14_3_records(benchmark::State& state) {
    // record_values reseeds on each call, so this loop formats the same sequence as
    // BM_F14_3_format_then_records. The two blanks in the format string match that function's two
    // trailing characters.
    const std::vector<double> v = record_values();
    char buf[FIXED_FIELD_MAX + 8];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%14.3f  ", v[i++ & 4095]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_snprintf_14_3_records);

void BM_snprintf_14_3(benchmark::State& state) {
    const std::vector<double> v = values(-1e9, 1e9);
    char buf[FIXED_FIELD_MAX + 8];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%14.3f", v[i++ & 4095]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_snprintf_14_3);

void BM_F11_7_format(benchmark::State& state) {
    // At most two integer digits, so 59.1234567 takes 10 of the 11 columns and is padded on the
    // left.
    const std::vector<double> v = values(0, 60);
    char buf[FIXED_FIELD_MAX];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F11_7_format(buf, v[i++ & 4095]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_F11_7_format);

void BM_snprintf_11_7(benchmark::State& state) {
    const std::vector<double> v = values(0, 60);
    char buf[FIXED_FIELD_MAX + 8];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%11.7f", v[i++ & 4095]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_snprintf_11_7);

}  // namespace

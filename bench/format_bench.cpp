// The fixed-point fields of the observation records against the printf conversions they replace.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "rinex_format.h"

namespace {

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
    const std::vector<double> v = values(-1e9, 1e9);
    char buf[FIXED_FIELD_MAX];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F14_3_format(buf, v[i++ & 4095]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_F14_3_format);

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

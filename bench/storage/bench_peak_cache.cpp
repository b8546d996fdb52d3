// ReadPeaks from 10,000 cached entries of 10 KB (735 stereo points) plus
// one 8-channel entry of 37 KB, at random. Aim: median under 1 ms; the
// median and the 99th percentile are printed as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "BenchFolder.h"
#include "storage/CacheStorages.h"

using namespace storage;

namespace {

constexpr int kEntries = 10000;
// This cid lies outside 1..kEntries, so the big entry never collides with a small one.
constexpr std::uint64_t kBigCid = 0xB16B16B16ull;

struct Data {
  benchutil::Folder folder;
  Database::WaveformStorage wave;
  bool ok = false;
  Data() {
    if (!wave.Open(folder.wide())) return;
    std::vector<unsigned char> entry(10240), big(37 * 1024);
    std::mt19937 rng(1);
    for (auto& b : entry) b = static_cast<unsigned char>(rng());
    for (auto& b : big) b = static_cast<unsigned char>(rng());
    // All 10,001 writes commit together, and only once SetCommit(true) has run.
    sqlite::AutoTransaction tx(wave);
    for (int i = 1; i <= kEntries; ++i)
      wave.WritePeaks(static_cast<std::uint64_t>(i), entry.data(), entry.size(), {i, 1000});
    // The read below passes {1, 1000} for this cid, the same pair it was written with.
    wave.WritePeaks(kBigCid, big.data(), big.size(), {1, 1000});
    tx.SetCommit(true);
    ok = true;
  }
};

void BM_ReadPeaks(benchmark::State& state) {
  // Being static, setup runs once however many times the benchmark is called.
  static Data d;
  if (!d.ok) return state.SkipWithError("setup failed");
  std::mt19937 rng(7);
  // The inclusive range gives 10,001 equally likely values, so the 8-channel entry comes up about
  // once in 10,001 reads.
  std::uniform_int_distribution<int> pick(0, kEntries);  // 0: the 8-channel entry
  std::vector<unsigned char> out;
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    const int n = pick(rng);
    const std::uint64_t cid = n == 0 ? kBigCid : static_cast<std::uint64_t>(n);
    const Database::FileStat st{n == 0 ? 1 : n, 1000};
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(d.wave.ReadPeaks(cid, st, out));
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    // Both indexes stay inside the vector. For 1,000 samples, the median is at index 500 and the
    // 99th percentile at index 990.
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadPeaks);

}  // namespace

BENCHMARK_MAIN();

// Throughput of the path and command hashes. Figures are printed for
// reference; the aim for MurmurHash64B is above 2 GB/s on 4 KiB inputs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Hashing.h"

using namespace core;

namespace {

std::vector<unsigned char> Input(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 131 + 7);
  return v;
}

void BM_MurmurHash64B(benchmark::State& state) {
  const auto data = Input(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(hashing::MurmurHash64B(data.data(), static_cast<int>(data.size()),
                                                    hashing::kCidSeedLow, hashing::kCidSeedHigh));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MurmurHash64B)->Arg(64)->Arg(4096);

void BM_MurmurHash2(benchmark::State& state) {
  const auto data = Input(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        hashing::MurmurHash2(data.data(), static_cast<int>(data.size()), hashing::kCommandSeed));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MurmurHash2)->Arg(64)->Arg(4096);

// A typical path: the UTF-16 conversion is part of every cid.
void BM_MakePathKey(benchmark::State& state) {
  const std::wstring path = L"/home/user/Music/Some Artist/Some Album (2011)/07 - A Title.flac";
  for (auto _ : state) benchmark::DoNotOptimize(hashing::MakePathKey(path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(path.size() * 2));
}
BENCHMARK(BM_MakePathKey);

}  // namespace

BENCHMARK_MAIN();

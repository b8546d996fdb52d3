// Load("german") from the embedded copies, as start-up does when no
// language folder is installed: milliseconds a load.
#include <benchmark/benchmark.h>

#include "i18n/Localization.h"

using namespace i18n;

namespace {

void BM_LoadGermanEmbedded(benchmark::State& state) {
  Localization loc;
  loc.SetVariable(L"App", L"Quorvel");
  loc.SetBaseFolder(L"/nonexistent-quorvel-folder");
  for (auto _ : state) {
    if (!loc.Load(L"german")) state.SkipWithError("the embedded German text did not load");
  }
}
BENCHMARK(BM_LoadGermanEmbedded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// What checking the data files adds to a start: reading the shipped files as every start
// did before (the baseline), reading and judging them as every start does now, and the
// judging alone.
#include <benchmark/benchmark.h>

#include "content/game_data.h"

namespace tq::content {
namespace {

void BM_LoadDataFiles(benchmark::State& state) {
  for (auto _ : state) {
    LoadResult r = load_game_data(TQ_SOURCE_DATA_DIR);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LoadDataFiles)->Unit(benchmark::kMillisecond);

void BM_LoadAndValidateDataFiles(benchmark::State& state) {
  for (auto _ : state) {
    LoadResult r = load_game_data(TQ_SOURCE_DATA_DIR);
    std::vector<std::string> problems = validate_game_data(r.data);
    benchmark::DoNotOptimize(problems);
  }
}
BENCHMARK(BM_LoadAndValidateDataFiles)->Unit(benchmark::kMillisecond);

void BM_ValidateDataFiles(benchmark::State& state) {
  const LoadResult r = load_game_data(TQ_SOURCE_DATA_DIR);
  for (auto _ : state) {
    std::vector<std::string> problems = validate_game_data(r.data);
    benchmark::DoNotOptimize(problems);
  }
}
BENCHMARK(BM_ValidateDataFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tq::content

BENCHMARK_MAIN();

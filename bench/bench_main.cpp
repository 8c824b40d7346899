// SPDX-License-Identifier: MIT
// roravuze-bench: the keystroke benchmarks with their ratio to the floor, and
// the layout probe's scanning rate.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_registry.h"
#include "floor_ratio_reporter.h"

int main(int argc, char** argv) {
  using namespace roravuze::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerTranslateBenchmarks();
  registerProbeBenchmark();
  FloorRatioReporter reporter(
      std::unique_ptr<benchmark::BenchmarkReporter>(benchmark::CreateDefaultDisplayReporter()),
      {kProbePrefix});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

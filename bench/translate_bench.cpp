// SPDX-License-Identifier: MIT
// Time per keystroke of the floor and of every translation path, on the first
// and on the last of 100 open entries; and of the libxkbcommon peer when it
// is built.
#include <benchmark/benchmark.h>

#include <span>
#include <string>

#include "bench_paths.h"
#include "bench_registry.h"
#include "floor.h"
#include "floor_ratio_reporter.h"
#include "keystroke_loop.h"
#ifdef RORAVUZE_BENCH_XKB_PEER
#include "typing_stream.h"
#include "xkb_peer.h"
#endif

namespace roravuze::bench {
namespace {

constexpr KeyRecord kFloorKey = {0, 0x1E, 'a', 0x1E, 0, 0, {0, 0}, {0, 0}, {0, 0}};

template <TranslateCall Translate>
void feed(benchmark::State& state, uint16_t handle, std::span<const KeyRecord> keys) {
  size_t i = 0;
  for (auto _ : state) {
    KeyRecord k = keys[i];
    benchmark::DoNotOptimize(Translate(handle, &k));
    benchmark::DoNotOptimize(k);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void floorBenchmark(benchmark::State& state) {
  floorOpen(0x4000);
  feed<floorTranslate>(state, 0x4000, {&kFloorKey, 1});
}

void pathBenchmark(benchmark::State& state, const BenchPath* path, Entry entry) {
  std::string problem;
  const uint16_t handle = preparePath(*path, entry, &problem);
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  feed<DBKBDTRANSLATE>(state, handle, path->keys);
}

#ifdef RORAVUZE_BENCH_XKB_PEER
// The keymap is compiled before the timed loop.
void xkbPeerBenchmark(benchmark::State& state) {
  if (const std::string problem = xkbPeerOpen(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  feed<xkbPeerType>(state, 0, japaneseTypingStream());
}
#endif

}  // namespace

void registerTranslateBenchmarks() {
  // The floor goes first: the reporter divides by its times.
  benchmark::RegisterBenchmark(kFloorBenchmark, floorBenchmark);
  for (const BenchPath& path : benchPaths()) {
    for (Entry entry : {Entry::Last, Entry::First}) {
      const std::string name = std::string(path.name) + "/" + std::string(entryName(entry));
      benchmark::RegisterBenchmark(name.c_str(), pathBenchmark, &path, entry);
    }
  }
#ifdef RORAVUZE_BENCH_XKB_PEER
  benchmark::RegisterBenchmark(kXkbPeerPath, xkbPeerBenchmark);
#endif
}

}  // namespace roravuze::bench

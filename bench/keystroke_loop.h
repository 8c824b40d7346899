// SPDX-License-Identifier: MIT
// The loop that feeds keystrokes to a translate call, shared by the floor and
// the library so that both carry the same harness cost.
#pragma once

#include <cstdint>
#include <span>

#include "roravuze.h"

namespace roravuze::bench {

using TranslateCall = uint16_t (*)(uint16_t, KeyRecord*);

// Translates a fresh copy of every key of the pass, `passes` times; returns a
// sum of the results and output bytes so that no call can be left out. Never
// inlined, so that the loop is the same whatever the caller knows of `keys`.
template <TranslateCall Translate>
__attribute__((noinline)) uint32_t runPasses(uint16_t handle, std::span<const KeyRecord> keys,
                                             long passes) {
  uint32_t sum = 0;
  for (long p = 0; p < passes; ++p) {
    for (const KeyRecord& in : keys) {
      KeyRecord k = in;
      sum += Translate(handle, &k);
      sum += k.rawScan;
    }
  }
  return sum;
}

}  // namespace roravuze::bench

// SPDX-License-Identifier: MIT
// The translation paths the benchmarks measure: host settings, handle
// settings, the keystrokes of one pass and what a pass must give.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "roravuze.h"

namespace roravuze::bench {

inline constexpr int kOpenHandles = 100;

// Which of the 100 open entries holds the measured handle.
enum class Entry { First, Last };

// What one keystroke of a pass gives when the pass runs on a fresh handle.
struct Outcome {
  uint16_t result;
  KeyRecord record;  // the caller's record after the call
};

struct BenchPath {
  std::string_view name;
  std::string_view description;
  uint16_t country;
  const char* codePages;  // RORAVUZE_CODEPAGES
  uint16_t dstKbdType, srcKbdType, srcCodePage, dstCodePage;
  std::span<const KeyRecord> keys;  // one pass
  // One outcome per key of the pass, or empty: then every key of the pass
  // must give DEZID_OK or DEZID_DISCARD.
  std::span<const Outcome> outcomes;
};

// Every translation path, in the order they are reported.
std::span<const BenchPath> benchPaths();
const BenchPath* findBenchPath(std::string_view name);

// A private library state on the path's host settings with 100 open handles
// of the path's settings; returns the handle that sits in `entry`. Also
// checks one pass on a handle of its own: an empty string, or what is wrong.
uint16_t preparePath(const BenchPath& path, Entry entry, std::string* problem);

std::string_view entryName(Entry entry);

}  // namespace roravuze::bench

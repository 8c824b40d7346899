// SPDX-License-Identifier: MIT
// The benchmark groups of the roravuze-bench binary.
#pragma once

namespace roravuze::bench {

// "floor" first, then "<path>/last" and "<path>/first" for every path.
void registerTranslateBenchmarks();

// "probe/...": DBKBDINIT on a Korean system reading a large CONFIG.SYS.
inline constexpr const char* kProbePrefix = "probe/";
void registerProbeBenchmark();

}  // namespace roravuze::bench

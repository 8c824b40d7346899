// SPDX-License-Identifier: MIT
// Result codes used inside the library only; they never reach a caller.
#pragma once

#include <cstdint>

namespace roravuze {

inline constexpr uint16_t GUARD_PASS = 0xF110;  // the guard lets the key on
inline constexpr uint16_t PROBE_NONE = 999;     // no Korean layout option

}  // namespace roravuze

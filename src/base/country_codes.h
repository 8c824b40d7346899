// SPDX-License-Identifier: MIT
// The system country codes that select keyboard-specific behaviour.
#pragma once

#include <cstdint>

namespace roravuze {

inline constexpr uint16_t kJapan = 81;
inline constexpr uint16_t kKorea = 82;
inline constexpr uint16_t kPrc = 86;  // recognised; has no keyboard tables
inline constexpr uint16_t kTaiwan = 88;

}  // namespace roravuze

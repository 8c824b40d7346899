// SPDX-License-Identifier: MIT
// The values DBKBDOPEN and DBKBDNOTIFY accept for their arguments.
#pragma once

#include <cstdint>
#include <span>

namespace roravuze {

inline constexpr uint16_t kDestinationKbdTypes[] = {0, 1, 5, 6, 10, 11, 16};
inline constexpr uint16_t kSourceKbdTypes[] = {0, 1, 5, 6, 10, 11};
inline constexpr uint16_t kDestinationCodePages[] = {437, 850, 932, 942, 949, 950, 1381};
// 0 stands for the system's code page.
inline constexpr uint16_t kSourceCodePages[] = {0, 437, 850, 932, 942, 949, 950, 1381};

constexpr bool isOneOf(std::span<const uint16_t> set, uint16_t value) {
  for (const uint16_t v : set)
    if (v == value) return true;
  return false;
}

constexpr bool isDestinationKbdType(uint16_t t) { return isOneOf(kDestinationKbdTypes, t); }
constexpr bool isSourceKbdType(uint16_t t) { return isOneOf(kSourceKbdTypes, t); }
constexpr bool isDestinationCodePage(uint16_t cp) { return isOneOf(kDestinationCodePages, cp); }
constexpr bool isSourceCodePage(uint16_t cp) { return isOneOf(kSourceCodePages, cp); }

}  // namespace roravuze

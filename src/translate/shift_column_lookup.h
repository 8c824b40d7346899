// SPDX-License-Identifier: MIT
// shiftColumn as a table lookup, derived from shiftColumn at compile time.
#pragma once

#include <array>
#include <cstdint>

#include "base/key_record.h"

namespace roravuze {

// The column of every combination of the modifier bits kAnyModifier
// (0x0F0F), indexed by those bits of the shift state.
inline constexpr std::array<uint8_t, kAnyModifier + 1> kColumnOfModifiers = [] {
  std::array<uint8_t, kAnyModifier + 1> columns{};
  for (unsigned i = 0; i < columns.size(); ++i)
    columns[i] = static_cast<uint8_t>(shiftColumn(static_cast<uint16_t>(i)));
  return columns;
}();

constexpr unsigned shiftColumnOf(uint16_t state) {
  return kColumnOfModifiers[state & kAnyModifier];
}

// Every combination of the modifier bits, with lock bits around them that
// the column must not depend on.
static_assert(
    [] {
      for (unsigned modifiers = 0; modifiers <= kAnyModifier; ++modifiers) {
        if ((modifiers & ~kAnyModifier) != 0) continue;
        for (unsigned locks : {0x0000u, 0xF0F0u, 0x5050u, 0xA0A0u}) {
          const auto state = static_cast<uint16_t>(modifiers | locks);
          if (shiftColumnOf(state) != static_cast<unsigned>(shiftColumn(state))) return false;
        }
      }
      return true;
    }(),
    "the table gives shiftColumn for every combination of modifiers");

}  // namespace roravuze

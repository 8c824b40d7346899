// SPDX-License-Identifier: MIT
// shiftColumn as a table lookup, derived from shiftColumn at compile time.
#pragma once

#include <array>
#include <cstdint>

#include "filter/key_record.h"

namespace roravuze {

// The column of every combination of the modifier bits kAnyModifier
// (0x0F0F), indexed by those bits of the shift state.
inline constexpr std::array<uint8_t, kAnyModifier + 1> kColumnOfModifiers = [] {
  std::array<uint8_t, kAnyModifier + 1> columns{};
  for (unsigned i = 0; i < columns.size(); ++i)
    columns[i] = static_cast<uint8_t>(shiftColumn(static_cast<uint16_t>(i)));
  return columns;
}();

constexpr int shiftColumnOf(uint16_t state) { return kColumnOfModifiers[state & kAnyModifier]; }

static_assert(
    [] {
      for (unsigned state = 0; state <= 0xFFFF; ++state)
        if (shiftColumnOf(static_cast<uint16_t>(state)) !=
            shiftColumn(static_cast<uint16_t>(state)))
          return false;
      return true;
    }(),
    "the table gives shiftColumn for every shift state");

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// shiftColumn as a table lookup, derived from shiftColumn at compile time.
#pragma once

#include <array>
#include <cstdint>

#include "filter/key_record.h"

namespace roravuze {

// The column of each combination of the modifier bits 0x0F0F, folded into a
// byte: bits 0-3 stay, bits 8-11 move to 4-7.
inline constexpr std::array<uint8_t, 256> kColumnOfModifiers = [] {
  std::array<uint8_t, 256> columns{};
  for (unsigned i = 0; i < columns.size(); ++i)
    columns[i] =
        static_cast<uint8_t>(shiftColumn(static_cast<uint16_t>((i & 0x0F) | ((i & 0xF0) << 4))));
  return columns;
}();

constexpr int shiftColumnOf(uint16_t state) {
  const unsigned modifiers = state & kAnyModifier;
  return kColumnOfModifiers[(modifiers | (modifiers >> 4)) & 0xFF];
}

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

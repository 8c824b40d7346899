// SPDX-License-Identifier: MIT
// The special-key groups: for each keyboard family, the function of each
// input-mode key under each shift column and what the key delivers there.
#pragma once

#include <cstdint>
#include <span>

#include "filter/key_record.h"

namespace roravuze {

struct SpecialKeyCell {
  uint8_t function;  // a KeyFunction
  uint8_t charCode;  // what the key delivers in this column
  uint8_t scanCode;
};

struct SpecialKeyRecord {
  uint8_t scan;                        // key code: rawScan without the release bit, or 0xF1/0xF2
  bool e0Only;                         // matches only keys with the secondary-key bit
  SpecialKeyCell cells[kColumnCount];  // Normal, Shift, Alt, Ctrl
};

// Groups by country (J Japan, T Taiwan, K Korea) and number.
enum class SpecialKeyGroupId : uint8_t {
  None = 0,
  SJ1,
  SJ2,
  SJ3,
  ST1,
  ST2,
  ST3,
  ST4,
  SK1,
  SK2,
  SK3,
  SK4,
  SK5,
};

// The records of a group, in group order; empty for SpecialKeyGroupId::None.
std::span<const SpecialKeyRecord> specialKeyGroup(SpecialKeyGroupId id);

}  // namespace roravuze

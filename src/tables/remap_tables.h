// SPDX-License-Identifier: MIT
// The layout remap tables: for the keys where keyboards of one country
// differ, the character and scan code each key delivers in each column.
#pragma once

#include <cstdint>
#include <span>

#include "tables/remap_table_id.h"

namespace roravuze {

// scanCode values of a source pair with a meaning of their own.
inline constexpr uint8_t kNotRemapped = 0xFE;    // the key goes on unchanged
inline constexpr uint8_t kNoCounterpart = 0xFF;  // the key is discarded

struct RemapPair {
  uint8_t charCode;
  uint8_t scanCode;
};

struct RemapEntry {
  uint8_t scan;
  RemapPair pairs[4];  // Normal, Shift, Alt, Ctrl
};

// The entries of a table, in table order; empty for RemapTableId::None.
std::span<const RemapEntry> remapTable(RemapTableId id);

}  // namespace roravuze

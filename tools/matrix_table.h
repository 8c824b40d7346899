// SPDX-License-Identifier: MIT
// One handle configuration's matrix: a press of every key code in every
// shift column, and what the library made of it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "roravuze.h"

namespace roravuze::tool {

inline constexpr const char* kColumnNames[] = {"Normal", "Shift", "Alt", "Ctrl"};
// The modifiers of a press in each column.
inline constexpr uint16_t kColumnShift[] = {0x0000, 0x0002, 0x0208, 0x0104};

enum class Fate { Unchanged, Rewritten, Discarded };
inline constexpr const char* kFateNames[] = {"unchanged", "rewritten", "discarded"};

struct Cell {
  KeyRecord in{}, out{};
  uint16_t result = 0;
  Fate fate = Fate::Unchanged;
};

struct Row {
  uint8_t key = 0;
  Cell cells[4];
  bool allUnchanged() const {
    for (const Cell& c : cells)
      if (c.fate != Fate::Unchanged) return false;
    return true;
  }
};

struct Matrix {
  std::optional<uint16_t> country;  // none: the environment's, not known to the tool
  uint16_t srcType = 0, dstType = 0, srcCp = 0, dstCp = 0;
  bool secondary = false;  // the presses carry the secondary-key flag
  uint16_t openResult = 0;
  std::vector<Row> rows;
};

// The column whose modifiers a shift state shows: Alt before Ctrl before
// Shift, as the record's shift bits rank them.
constexpr int columnOf(uint16_t shift) {
  if (shift & 0x0A08) return 2;
  if (shift & 0x0504) return 3;
  if (shift & 0x0003) return 1;
  return 0;
}

}  // namespace roravuze::tool

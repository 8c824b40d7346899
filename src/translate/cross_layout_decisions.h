// SPDX-License-Identifier: MIT
// What the cross-layout stage decides about a key from the key and the
// source keyboard alone, looked up in one load: the remap step's source
// search and the classifier with the function policy together.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/export.h"
#include "base/key_record.h"
#include "tables/remap_table_id.h"
#include "tables/special_key_groups.h"

namespace roravuze {

// A source keyboard as the cross-layout stage sees it: its remap table,
// whether the bytes 0xF1 and 0xF2 are keys of their own (Korea), its
// special-key group, and whether it is of type 5.
struct CrossSource {
  RemapTableId table;
  bool wholeByteKeys;
  SpecialKeyGroupId group;
  bool type5;
  constexpr bool operator==(const CrossSource&) const = default;
};

// A decision: whether the key may be a right-hand modifier to fold, the
// remap step's source entry of the key, and what the function steps do with
// it when the remap step leaves it. 0: the key goes on as it is.
inline constexpr uint8_t kCrossRemapEntry = 0x0F;  // 1 + the first entry of the key, 0: none
inline constexpr uint8_t kCrossDiscard = 0x10;
inline constexpr uint8_t kCrossRetypeCapsLock = 0x20;
// Ctrl or Alt with the secondary-key bit: whether it folds depends on the
// source type; the decision after folding is that of the key without the
// bit.
inline constexpr uint8_t kCrossMayFold = 0x40;

// The keyboards of every country and source type, each source once.
inline constexpr size_t kCrossRowCount = 17;

struct CrossLayoutDecisions {
  // By row, by rawScan plus 256 when keyFlags carries the secondary-key bit,
  // and by column.
  uint8_t decision[kCrossRowCount][512][kColumnCount];
};
extern const CrossLayoutDecisions crossLayoutDecisions RORAVUZE_INTERNAL;

// The row of a source keyboard; kNoCrossRow when none describes it (its
// remap table was bound on another country).
inline constexpr uint8_t kNoCrossRow = 0xFF;
uint8_t crossRowOf(const CrossSource& source);

}  // namespace roravuze

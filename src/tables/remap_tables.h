// SPDX-License-Identifier: MIT
// The layout remap tables: for the keys where keyboards of one country
// differ, the character and scan code each key delivers in each column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/export.h"
#include "base/key_record.h"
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

// The entries of a table, in table order; empty for RemapTableId::kNone. An
// identifier out of range reads as remapIndex makes it.
std::span<const RemapEntry> remapTable(RemapTableId id);

inline constexpr size_t kRemapTableCount = 8;  // RemapTableId::kNone to kRT3
static_assert((kRemapTableCount & (kRemapTableCount - 1)) == 0, "ids are masked into range");

// The remap step's verdict on a source entry's column for a destination
// table.
enum class RemapAction : uint8_t {
  kUnchanged,          // the pair is marked not remapped: the key goes on as it is
  kNoCounterpart,      // the pair is marked without counterpart
  kNoDestinationPair,  // no destination pair holds the pair's character
  kMoved,              // the key moves to the destination pair below
};
// For kMoved, the first destination pair, entry by entry and columns 0-3
// within an entry, that holds the source pair's character.
struct RemapOutcome {
  RemapAction action;
  uint8_t scan;      // the key code of the pair's entry
  uint8_t charCode;  // for kNoDestinationPair, the source pair's character
  uint8_t scanCode;
  uint8_t entry;   // 1 + the index of the pair's entry
  uint8_t column;  // the pair's column
};

inline constexpr size_t kRemapEntryLimit = 16;  // a table has fewer entries (checked)

// The answers of the remap step's two searches in table order, derived from
// the tables at compile time, so that the step costs the same whatever the
// tables' lengths.
struct RemapLookups {
  // By row 2 * RemapTableId + wholeByteKeys (1 on a Korean system) and by
  // rawScan: 1 + the index of the first entry whose scan is the key code, 0
  // for none.
  uint8_t entryOfRaw[2 * kRemapTableCount][256];
  // By pair row kRemapTableCount * source RemapTableId + destination
  // RemapTableId, by 1 + the index of the source entry (as entryOfRaw gives
  // it; row 0 is unused) and by column.
  RemapOutcome outcome[kRemapTableCount * kRemapTableCount][kRemapEntryLimit][kColumnCount];
};
extern const RemapLookups remapLookups RORAVUZE_INTERNAL;

// An identifier as an index of the lookups: one out of range (from a damaged
// entry) reads as another table, never beyond the lookups.
constexpr size_t remapIndex(RemapTableId id) {
  return static_cast<size_t>(id) & (kRemapTableCount - 1);
}

// The first entry of `source` for a key, as 1 + its index, 0 for none.
inline unsigned remapSourceEntry(RemapTableId source, bool wholeByteKeys, uint8_t rawScan) {
  return remapLookups.entryOfRaw[2 * remapIndex(source) + (wholeByteKeys ? 1 : 0)][rawScan];
}

// What becomes of column `column` of entry `entry` (as remapSourceEntry
// gives it) of `source` for the destination table `destination`.
inline const RemapOutcome& remapOutcome(RemapTableId source, RemapTableId destination,
                                        unsigned entry, unsigned column) {
  return remapLookups.outcome[kRemapTableCount * remapIndex(source) + remapIndex(destination)]
                             [entry % kRemapEntryLimit][column % kColumnCount];
}

}  // namespace roravuze

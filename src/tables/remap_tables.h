// SPDX-License-Identifier: MIT
// The layout remap tables: for the keys where keyboards of one country
// differ, the character and scan code each key delivers in each column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/country_codes.h"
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

// The table a keyboard type binds on a country.
constexpr RemapTableId remapTableFor(uint16_t countryCode, uint16_t kbdType) {
  const bool type5or6 = kbdType == 5 || kbdType == 6;
  switch (countryCode) {
    case kJapan:
      return type5or6 ? RemapTableId::RJ2 : RemapTableId::RJ1;
    case kKorea:
      return type5or6 ? RemapTableId::RK2 : RemapTableId::RK1;
    case kTaiwan:
      if (kbdType == 1) return RemapTableId::RT2;
      return type5or6 ? RemapTableId::RT3 : RemapTableId::RT1;
    default:
      return RemapTableId::None;
  }
}

// The entries of a table, in table order; empty for RemapTableId::None.
std::span<const RemapEntry> remapTable(RemapTableId id);

inline constexpr size_t kRemapTableCount = 8;  // RemapTableId::None to RT3
static_assert((kRemapTableCount & (kRemapTableCount - 1)) == 0, "ids are masked into range");

// The remap step's verdict on a source entry's column for a destination
// table.
enum RemapAction : uint8_t {
  kRemapUnchanged,  // the pair is marked not remapped: the key goes on as it is
  kRemapDiscard,    // the pair has no counterpart, or no destination pair
                    // holds its character
  kRemapMoved,      // the key moves to the destination pair below
};
// For kRemapMoved, the first destination pair, entry by entry and columns
// 0-3 within an entry, that holds the source pair's character, laid out
// like the first eight bytes of the record it rewrites (kRewrittenKeyBits).
struct RemapOutcome {
  uint8_t action;        // a RemapAction
  uint8_t scan;          // rawScan: the key code of the pair's entry
  RemapPair pair;        // charCode, scanCode
  uint8_t entry;         // 1 + the index of the pair's entry
  uint8_t unused;        // at nlsShift: 0, which the remap step writes there
  uint8_t shiftBits[2];  // shiftState: columnShiftBits of the pair's column
};
static_assert(sizeof(RemapOutcome) == 8 &&
              offsetof(RemapOutcome, scan) == offsetof(KeyRecord, rawScan) &&
              offsetof(RemapOutcome, pair) == offsetof(KeyRecord, charCode) &&
              offsetof(RemapOutcome, unused) == offsetof(KeyRecord, nlsShift) &&
              offsetof(RemapOutcome, shiftBits) == offsetof(KeyRecord, shiftState));

inline constexpr size_t kRemapEntryLimit = 16;  // a table has fewer entries (checked)

// The answers of the remap step's two searches in table order, derived from
// the tables at compile time, so that the step costs the same whatever the
// tables' lengths.
struct RemapLookups {
  // By row 2 * RemapTableId + wholeByteKeys (1 on a Korean system, where the
  // bytes 0xF1 and 0xF2 are keys of their own) and by rawScan: 1 + the index
  // of the first entry whose scan is the key code, 0 for none.
  uint8_t entryOfRaw[2 * kRemapTableCount][256];
  // By pair row kRemapTableCount * source RemapTableId + destination
  // RemapTableId, by 1 + the index of the source entry (as entryOfRaw gives
  // it; row 0 is unused) and by column.
  RemapOutcome outcome[kRemapTableCount * kRemapTableCount][kRemapEntryLimit][kColumnCount];
};
extern const RemapLookups remapLookups RORAVUZE_INTERNAL;

constexpr size_t remapIndex(RemapTableId id) {
  return static_cast<size_t>(id) & (kRemapTableCount - 1);
}

// The row of remapLookups.entryOfRaw for a table on a system.
constexpr uint8_t remapSourceRow(RemapTableId id, bool wholeByteKeys) {
  return static_cast<uint8_t>(2 * remapIndex(id) + (wholeByteKeys ? 1 : 0));
}

// The row of remapLookups.outcome for a pair of tables.
constexpr uint8_t remapPairRow(RemapTableId source, RemapTableId destination) {
  return static_cast<uint8_t>(kRemapTableCount * remapIndex(source) + remapIndex(destination));
}

}  // namespace roravuze

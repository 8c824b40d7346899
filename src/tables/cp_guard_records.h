// SPDX-License-Identifier: MIT
// The key combinations a Japanese handle from code page 932 to 942 discards.
#pragma once

#include <cstdint>
#include <span>

#include "base/export.h"

namespace roravuze {

struct GuardRecord {
  uint8_t scanType5;   // rawScan to match on source keyboard type 5
  uint8_t scanType6;   // ... on type 6
  uint8_t scanType01;  // ... on types 0 and 1
  uint16_t enabled;    // the record takes part only when 1
  uint8_t nlsBits;     // the value nlsShift & 0x06 must have
  uint16_t shiftMask;  // 0: no modifier down; else one of these bits down
};

// The six records, in the order they are tried.
std::span<const GuardRecord> cpGuardRecords();

// Whether a record matches a key on a handle whose destination code page is
// 942: `sameLayout` is the handle's flag, `nlsBits` the key's nlsShift &
// 0x06, `modifiers` its shiftState & 0x0F0F.
constexpr bool guardRecordMatches(const GuardRecord& r, bool sameLayout, uint8_t nlsBits,
                                  uint16_t modifiers) {
  if (r.enabled != 1) return false;
  if (!sameLayout && r.nlsBits != 0) return false;
  if (nlsBits != r.nlsBits) return false;
  return modifiers == 0 ? r.shiftMask == 0 : (r.shiftMask & modifiers) != 0;
}

// The guard's verdict on the keys it looks at (no Ctrl or Alt down, so that
// only the Shift bits 0x0003 are among the modifiers), derived from the
// records at compile time: by scan column (0: source type 5, 1: type 6, 2:
// types 0 and 1) and rawScan, bit guardCase(...) is set when some record
// names that rawScan and matches.
struct GuardLookup {
  uint32_t discards[3][256];
};
extern const GuardLookup cpGuardLookup RORAVUZE_INTERNAL;

constexpr unsigned guardCase(bool sameLayout, uint8_t nlsShift, uint16_t shiftState) {
  return (sameLayout ? 16u : 0u) | ((nlsShift & 0x06u) << 1) | (shiftState & 0x0003u);
}

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// The key combinations a Japanese handle from code page 932 to 942 discards.
#pragma once

#include <cstdint>
#include <iterator>

namespace roravuze {

struct GuardRecord {
  uint8_t scans[3];    // rawScan to match by scan column: source type 5, type 6, types 0 and 1
  uint16_t enabled;    // the record takes part only when 1
  uint8_t nlsBits;     // the value nlsShift & 0x06 must have
  uint16_t shiftMask;  // 0: no modifier down; else one of these bits down
};

// The six records, in the order they are tried.
// clang-format off
inline constexpr GuardRecord kGuardRecords[] = {
    // type 5, type 6, types 0/1, enabled, NLS bits, shift mask
    {{0x29, 0x29, 0x1A}, 1, 0x02, 0x0003},
    {{0x0C, 0x0C, 0x0C}, 1, 0x02, 0x0003},
    {{0x2B, 0x2B, 0x7D}, 1, 0x02, 0x0003},
    {{0x73, 0x73, 0x73}, 1, 0x00, 0x0000},
    {{0x0B, 0x0B, 0x0B}, 1, 0x00, 0x0003},
    {{0x73, 0x73, 0x73}, 0, 0x02, 0x0003},  // disabled
};
// clang-format on
static_assert(std::size(kGuardRecords) == 6);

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

}  // namespace roravuze

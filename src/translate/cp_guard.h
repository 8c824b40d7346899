// SPDX-License-Identifier: MIT
// The code-page 942 guard: key combinations a Japanese handle from code
// page 932 to 942 must not pass, dropped before any stage runs.
#pragma once

#include <bit>
#include <cstdint>

#include "filter/library_state.h"
#include "filter/result_codes.h"
#include "tables/cp_guard_records.h"
#include "translate/always_inline.h"

namespace roravuze {

inline constexpr uint16_t kGuardedCodePage = 942;

RORAVUZE_ALWAYS_INLINE bool guardRecordMatches(const GuardRecord& r, const HandleEntry& entry,
                                               const KeyRecord& k) {
  if (entry.dstCodePage != kGuardedCodePage || r.enabled != 1) return false;
  if (entry.sameLayout != 1 && r.nlsBits != 0) return false;
  if ((k.nlsShift & 0x06) != r.nlsBits) return false;
  const uint16_t modifiers = shiftState(k) & kAnyModifier;
  return modifiers == 0 ? r.shiftMask == 0 : (r.shiftMask & modifiers) != 0;
}

// DEZID_DISCARD for the key combinations that a Japanese 932 -> 942 handle
// must not pass, else GUARD_PASS. `k` is the working copy of the record as
// received. Changes nothing.
RORAVUZE_ALWAYS_INLINE uint16_t cpGuardCheck(const HandleEntry& entry, const KeyRecord& k) {
  if (entry.cpGuard == 0) return GUARD_PASS;
  if (shiftState(k) & kAnyCtrlOrAlt) return GUARD_PASS;
  if (entry.sameLayout == 1 && (k.nlsShift & 0x01)) return GUARD_PASS;
  // Each record names its key once per source keyboard family.
  int column;
  switch (entry.srcKbdType) {
    case 5:
      column = 0;
      break;
    case 6:
      column = 1;
      break;
    case 0:
    case 1:
      column = 2;
      break;
    default:
      return GUARD_PASS;
  }
  // The records that name this rawScan (the whole byte: releases never
  // match), tried in order.
  for (unsigned set = cpGuardLookup.recordsOfScan[column][k.rawScan]; set != 0; set &= set - 1) {
    if (guardRecordMatches(cpGuardLookup.records[std::countr_zero(set)], entry, k))
      return DEZID_DISCARD;
  }
  return GUARD_PASS;
}

}  // namespace roravuze

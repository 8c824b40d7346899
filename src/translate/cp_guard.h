// SPDX-License-Identifier: MIT
// The code-page 942 guard: key combinations a Japanese handle from code
// page 932 to 942 must not pass, dropped before any stage runs.
#pragma once

#include <cstdint>

#include "base/always_inline.h"
#include "base/result_codes.h"
#include "filter/handle_table.h"
#include "tables/cp_guard_records.h"
#include "translate/translation_plan.h"
#include "translate/working_copy.h"

namespace roravuze {

inline constexpr uint16_t kGuardedCodePage = 942;

// DEZID_DISCARD for the key combinations that a Japanese 932 -> 942 handle
// must not pass, else GUARD_PASS. `k` is the working copy of the record as
// received. Changes nothing. The plan names the scan column of an armed
// guard on a destination code page of 942, or kNoGuard.
RORAVUZE_ALWAYS_INLINE uint16_t cpGuardCheck(const HandleEntry& entry, const TranslationPlan& plan,
                                             const WorkingCopy& k) {
  if (plan.guardColumn == kNoGuard) return GUARD_PASS;
  const uint16_t state = k.shiftState();
  if (state & kAnyCtrlOrAlt) return GUARD_PASS;
  const bool sameLayout = entry.sameLayout == 1;
  if (sameLayout && (k.nlsShift() & 0x01)) return GUARD_PASS;
  // Some record names the rawScan (the whole byte: releases never match)
  // and matches.
  const uint32_t discards = cpGuardLookup.discards[plan.guardColumn][k.rawScan()];
  return (discards >> guardCase(sameLayout, k.nlsShift(), state)) & 1 ? DEZID_DISCARD : GUARD_PASS;
}

}  // namespace roravuze

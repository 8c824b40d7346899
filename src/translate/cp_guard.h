// SPDX-License-Identifier: MIT
// The code-page 942 guard: when a handle arms it, and the key combinations
// it drops before any stage runs.
#pragma once

#include <cstdint>

#include "base/country_codes.h"
#include "base/inline_step.h"
#include "base/result_codes.h"
#include "tables/cp_guard_records.h"
#include "tables/keyboard_type_rules.h"
#include "translate/decision.h"
#include "translate/handle_state.h"

namespace roravuze {

inline constexpr uint16_t kGuardedCodePage = 942;

// The guard is armed only on a Japanese system whose source code page is 932
// and whose destination code page differs from it. A Japanese source of 949,
// 950 or 1381 gets no guard either, so the flag never keeps a value from an
// earlier handle of the same entry.
constexpr bool armsCpGuard(uint16_t countryCode, uint16_t srcCodePage, uint16_t dstCodePage) {
  return countryCode == kJapan && srcCodePage == 932 && dstCodePage != srcCodePage;
}

// DEZID_DISCARD for the key combinations that an armed guard on a
// destination code page of 942 must not pass, else GUARD_PASS. `key` is the
// record as received.
template <typename Why>
RORAVUZE_INLINE_STEP uint16_t cpGuardCheck(const HandleState& handle, uint16_t countryCode,
                                           const KeyRecord& key, Why& why) {
  const uint16_t state = shiftState(key);
  // 1. Not armed. 2. Any Ctrl or Alt down.
  if (!handle.keys.cpGuard()) return GUARD_PASS;
  if (state & kAnyCtrlOrAlt) return GUARD_PASS;
  // 3. A same-layout key in the mode of NLS bit 0x01.
  const bool sameLayout = handle.settings.sameLayout == 1;
  if (sameLayout && (key.nlsShift & 0x01)) return GUARD_PASS;
  // 4. The scan column of the source keyboard.
  const uint8_t column = keyboardTypeRules(countryCode, handle.settings.srcKbdType).guardColumn;
  if (column == kNoGuard) return GUARD_PASS;
  // 5. The first record, in their order, that names the rawScan (the whole
  // byte, so releases never match) and matches.
  if (handle.settings.dstCodePage != kGuardedCodePage) return GUARD_PASS;
  const auto nlsBits = static_cast<uint8_t>(key.nlsShift & 0x06);
  for (unsigned i = 0; i < std::size(kGuardRecords); ++i) {
    const GuardRecord& r = kGuardRecords[i];
    if (r.scans[column] == key.rawScan &&
        guardRecordMatches(r, sameLayout, nlsBits, state & kAnyModifier)) {
      why.rule = Rule::kCodePageGuard;
      why.keyCode = key.rawScan;
      why.detail = static_cast<uint8_t>(i + 1);
      return DEZID_DISCARD;
    }
  }
  return GUARD_PASS;
}

}  // namespace roravuze

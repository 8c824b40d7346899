// SPDX-License-Identifier: MIT
// The code-page 942 guard: when a handle arms it, and the key combinations
// it drops before any stage runs.
#pragma once

#include <bit>
#include <cstdint>

#include "base/result_codes.h"
#include "tables/cp_guard_records.h"
#include "tables/keyboard_type_rules.h"
#include "translate/decision.h"
#include "translate/handle_entry.h"

namespace roravuze {

inline constexpr uint16_t kGuardedCodePage = 942;

// Arms the guard (cpGuard 1) only on a Japanese system whose source code
// page is 932 and whose destination code page differs from it.
void updateCpGuard(HandleEntry& entry, uint16_t countryCode);

// DEZID_DISCARD for the key combinations that an armed guard on a
// destination code page of 942 must not pass, else GUARD_PASS. `key` is the
// record as received.
inline uint16_t cpGuardCheck(const HandleEntry& handle, uint16_t countryCode, const KeyRecord& key,
                             Decision& why) {
  const uint16_t state = shiftState(key);
  // 1. Not armed. 2. Any Ctrl or Alt down.
  if (handle.cpGuard == 0) return GUARD_PASS;
  if (state & kAnyCtrlOrAlt) return GUARD_PASS;
  // 3. A same-layout key in the mode of NLS bit 0x01.
  const bool sameLayout = handle.sameLayout == 1;
  if (sameLayout && (key.nlsShift & 0x01)) return GUARD_PASS;
  // 4. The scan column of the source keyboard.
  const uint8_t column = keyboardTypeRules(countryCode, handle.srcKbdType).guardColumn;
  if (column == kNoGuard) return GUARD_PASS;
  // 5. The first record, in their order, that names the rawScan (the whole
  // byte, so releases never match) and matches.
  if (handle.dstCodePage != kGuardedCodePage) return GUARD_PASS;
  const auto nlsBits = static_cast<uint8_t>(key.nlsShift & 0x06);
  for (unsigned named = kGuardRecordsOfScan[column][key.rawScan]; named != 0; named &= named - 1) {
    const auto i = static_cast<unsigned>(std::countr_zero(named));
    if (guardRecordMatches(kGuardRecords[i], sameLayout, nlsBits, state & kAnyModifier)) {
      why.rule = Rule::kCodePageGuard;
      why.keyCode = key.rawScan;
      why.detail = static_cast<uint8_t>(i + 1);
      return DEZID_DISCARD;
    }
  }
  return GUARD_PASS;
}

}  // namespace roravuze

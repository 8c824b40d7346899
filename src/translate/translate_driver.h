// SPDX-License-Identifier: MIT
// The order of the work done on one keystroke.
#pragma once

#include <cstdint>

#include "base/inline_step.h"
#include "base/key_record.h"
#include "base/result_codes.h"
#include "translate/cp_guard.h"
#include "translate/cross_layout_stage.h"
#include "translate/decision.h"
#include "translate/handle_entry.h"
#include "translate/key_type_filter.h"
#include "translate/keyboards.h"
#include "translate/same_layout_stage.h"
#include "translate/source_code_page.h"

namespace roravuze {

// Discarding a key also discards the next keystroke of the handle if it has
// the same key code: the key's release, or its repeat.
inline void armSwallow(HandleEntry& entry, uint8_t receivedRawScan) {
  entry.swallowPending = 1;
  entry.swallowScan = receivedRawScan;
}

// Translates `key` on the handle's entry, on a system of `countryCode`:
// DEZID_OK with the record rewritten for the destination, or DEZID_DISCARD.
// `why` receives the rule that decided it.
RORAVUZE_INLINE_STEP uint16_t translateKey(HandleEntry& entry, uint16_t countryCode, KeyRecord& key,
                                           Decision& why) {
  why = Decision{};
  why.srcKbdType = static_cast<uint8_t>(entry.srcKbdType);
  why.dstKbdType = static_cast<uint8_t>(entry.dstKbdType);
  why.country = countryCode;

  // The release (or repeat) of the key discarded just before goes with it,
  // untouched. Either way the mark is spent.
  if (entry.swallowPending == 1 && (key.rawScan & ~kReleaseBit) == entry.swallowScan) {
    entry.swallowPending = 0;
    why.rule = Rule::kSwallowed;
    why.keyCode = entry.swallowScan;
    return DEZID_DISCARD;
  }
  entry.swallowPending = 0;

  // A source code page of 0 is the system's, from now on.
  if (entry.srcCodePage == 0) {
    entry.srcCodePage = resolveSourceCodePage();
    updateCpGuard(entry, countryCode);
  }
  why.codePage = entry.srcCodePage;
  // From here on the entry's working copy holds the key; it is written once
  // the outcome is known, as nothing reads it before.
  entry.remapped = 0;

  // Keys the record marks for discarding go, untouched and not swallowed.
  if (keyTypeFilter(entry, key, why) == DEZID_DISCARD) {
    entry.work = key;
    return DEZID_DISCARD;
  }

  // The code-page guard drops its combinations untouched.
  if (cpGuardCheck(entry, countryCode, key, why) == DEZID_DISCARD) {
    entry.work = key;
    armSwallow(entry, key.rawScan);
    return DEZID_DISCARD;
  }

  if (needsNoKeyboardWork(entry.srcCodePage)) {
    entry.work = key;
    why.rule = Rule::kNoKeyboardWork;
    return DEZID_OK;
  }

  // The stage rewrites the caller's record, discarded or not, and the entry
  // keeps the result as its working copy.
  const uint8_t received = key.rawScan;
  const Keyboards keyboards = keyboardsOf(entry, countryCode);
  const uint16_t r = entry.sameLayout == 1 ? sameLayoutStage(entry, keyboards, key, why)
                                           : crossLayoutStage(entry, keyboards, key, why);
  if (r == DEZID_DISCARD) armSwallow(entry, received);
  entry.work = key;
  entry.remapped = why.rule == Rule::kRemapped ? 1 : 0;
  return r;
}

}  // namespace roravuze

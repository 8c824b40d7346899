// SPDX-License-Identifier: MIT
// The code-page 942 guard: key combinations a Japanese handle from code
// page 932 to 942 must not pass, dropped before any stage runs.
#include "filter/result_codes.h"
#include "tables/cp_guard_records.h"
#include "translate/stages.h"

namespace roravuze {
namespace {

constexpr uint16_t kGuardedCodePage = 942;

bool matches(const GuardRecord& r, const HandleEntry& entry) {
  const KeyRecord& k = entry.work;
  if (entry.dstCodePage != kGuardedCodePage || r.enabled != 1) return false;
  if (entry.sameLayout != 1 && r.nlsBits != 0) return false;
  if ((k.nlsShift & 0x06) != r.nlsBits) return false;
  const uint16_t modifiers = shiftState(k) & kAnyModifier;
  return modifiers == 0 ? r.shiftMask == 0 : (r.shiftMask & modifiers) != 0;
}

}  // namespace

uint16_t cpGuardCheck(const HandleEntry& entry) {
  const KeyRecord& k = entry.work;
  if (entry.cpGuard == 0) return GUARD_PASS;
  if (shiftState(k) & kAnyCtrlOrAlt) return GUARD_PASS;
  if (entry.sameLayout == 1 && (k.nlsShift & 0x01)) return GUARD_PASS;
  // Each record names its key once per source keyboard family.
  uint8_t GuardRecord::*scan = nullptr;
  switch (entry.srcKbdType) {
    case 5:
      scan = &GuardRecord::scanType5;
      break;
    case 6:
      scan = &GuardRecord::scanType6;
      break;
    case 0:
    case 1:
      scan = &GuardRecord::scanType01;
      break;
    default:
      return GUARD_PASS;
  }
  for (const GuardRecord& r : cpGuardRecords()) {
    // The whole byte: releases never match.
    if (k.rawScan == r.*scan && matches(r, entry)) return DEZID_DISCARD;
  }
  return GUARD_PASS;
}

}  // namespace roravuze

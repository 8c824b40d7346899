// SPDX-License-Identifier: MIT
// The key combinations a Japanese handle from code page 932 to 942 discards.
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace roravuze

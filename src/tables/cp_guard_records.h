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

// For each scan column (0: source type 5, 1: type 6, 2: types 0 and 1) and
// rawScan, bit i set when enabled record i names that rawScan, derived from
// the records at compile time. A record that is not enabled never matches.
struct GuardLookup {
  std::span<const GuardRecord> records;
  uint8_t recordsOfScan[3][256];
};
extern const GuardLookup cpGuardLookup;

}  // namespace roravuze

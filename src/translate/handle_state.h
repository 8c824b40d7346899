// SPDX-License-Identifier: MIT
// What a keystroke reads of its handle and may change there, as a copy the
// translation works on: the caller reads it out of the handle's entry and
// writes back what changed.
#pragma once

#include <cstdint>

#include "tables/remap_table_id.h"

namespace roravuze {

struct HandleState {
  // The settings, as DBKBDOPEN and DBKBDNOTIFY left them.
  uint16_t srcKbdType;
  uint16_t dstKbdType;
  uint16_t dstCodePage;
  RemapTableId srcMap;  // the remap tables bound at open
  RemapTableId dstMap;
  bool sameLayout;      // srcKbdType == dstKbdType
  bool nlsPassThrough;  // the same-layout stage leaves keys untouched
  // What a keystroke may change.
  uint16_t srcCodePage;  // 0: take the system's code page at the next key
  bool cpGuard;          // the code-page 942 guard is armed
  bool swallowPending;   // the next key with swallowScan is discarded
  uint8_t swallowScan;   // rawScan of the last discarded key, as received
  bool remapped;         // the remap step rewrote the last key
};

}  // namespace roravuze

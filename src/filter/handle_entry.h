// SPDX-License-Identifier: MIT
// A handle's entry: its settings, the swallow mark between keystrokes, and
// the working copy of the keystroke being translated.
#pragma once

#include <cstdint>

#include "base/key_record.h"
#include "tables/remap_table_id.h"

namespace roravuze {

// The handle value that marks a free entry; no caller's handle has it.
inline constexpr uint16_t FREE_HANDLE = DEZID_FREE_HANDLE;

struct alignas(64) HandleEntry {
  uint16_t handle;      // FREE_HANDLE marks a free entry
  uint16_t sameLayout;  // 1 when srcKbdType == dstKbdType
  uint16_t cpGuard;     // 1 when the code-page 942 guard is armed
  uint16_t dstKbdType;
  uint16_t srcKbdType;
  uint16_t nlsPassThrough;  // 1: the same-layout stage leaves keys untouched
  uint16_t srcCodePage;     // 0: take the system's code page at the next key
  uint16_t dstCodePage;
  KeyRecord work;  // working copy of the record being translated
  RemapTableId srcMap;
  RemapTableId dstMap;
  uint16_t srcMapCount;  // the sizes of the bound tables
  uint16_t dstMapCount;
  uint16_t remapped;       // 1 when the remap step rewrote the current key
  uint8_t swallowPending;  // 1: the next key with swallowScan is discarded
  uint8_t swallowScan;     // rawScan of the last discarded key, as received
};

// One cache line an entry: a keystroke reads one.
static_assert(sizeof(HandleEntry) == 64);

}  // namespace roravuze

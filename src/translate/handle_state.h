// SPDX-License-Identifier: MIT
// What a keystroke reads of its handle and may change there, as the copy a
// translation works on: the caller reads it out of the handle's entry once
// and keeps what the keystroke changed.
#pragma once

#include <cstdint>

#include "tables/remap_table_id.h"

namespace roravuze {

// The settings a keystroke reads, as DBKBDOPEN and DBKBDNOTIFY leave them;
// a translation reads each once.
struct alignas(8) HandleSettings {
  uint8_t srcKbdType;
  uint8_t dstKbdType;
  RemapTableId srcMap;  // the remap tables bound at open
  RemapTableId dstMap;
  uint8_t sameLayout;      // 1 when srcKbdType == dstKbdType
  uint8_t nlsPassThrough;  // 1: the same-layout stage leaves keys untouched
  uint16_t dstCodePage;
};
static_assert(sizeof(HandleSettings) == 8);

// What a keystroke may change, and the opening of the handle it belongs to,
// in one word, which a translation replaces in one atomic step: the source
// code page in bits 0-15, the rawScan of the last discarded key in 16-23,
// the flags in 24-31 and the generation in 32-63.
class KeyState {
 public:
  // The flags.
  static constexpr uint64_t kSwallowPending = uint64_t{1} << 24;  // swallow the next key's scan
  static constexpr uint64_t kCpGuard = uint64_t{1} << 25;   // the code-page 942 guard is armed
  static constexpr uint64_t kRemapped = uint64_t{1} << 26;  // the remap step moved the last key

  constexpr KeyState() = default;
  constexpr explicit KeyState(uint64_t word) : word_(word) {}
  constexpr uint64_t word() const { return word_; }

  // 0: take the system's code page at the next key.
  constexpr uint16_t srcCodePage() const { return static_cast<uint16_t>(word_); }
  constexpr void setSrcCodePage(uint16_t cp) { word_ = (word_ & ~uint64_t{0xFFFF}) | cp; }
  // The rawScan of the last discarded key, as received.
  constexpr uint8_t swallowScan() const { return static_cast<uint8_t>(word_ >> 16); }
  constexpr void armSwallow(uint8_t rawScan) {
    word_ = (word_ & ~(uint64_t{0xFF} << 16)) | uint64_t{rawScan} << 16 | kSwallowPending;
  }
  constexpr bool has(uint64_t flag) const { return (word_ & flag) != 0; }
  constexpr void set(uint64_t flag, bool on) { word_ = on ? word_ | flag : word_ & ~flag; }
  constexpr bool swallowPending() const { return has(kSwallowPending); }
  constexpr bool cpGuard() const { return has(kCpGuard); }
  constexpr bool remapped() const { return has(kRemapped); }
  // Changed by every open, close and notify of the entry: odd while one is
  // under way.
  constexpr uint32_t generation() const { return static_cast<uint32_t>(word_ >> 32); }
  constexpr void setGeneration(uint32_t g) { word_ = (word_ & 0xFFFFFFFF) | uint64_t{g} << 32; }

 private:
  uint64_t word_ = 0;
};

struct HandleState {
  HandleSettings settings;
  KeyState keys;
};

}  // namespace roravuze

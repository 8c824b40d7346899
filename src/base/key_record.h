// SPDX-License-Identifier: MIT
// Field access and shift-column helpers for the 12-byte keystroke record.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "roravuze.h"

namespace roravuze {

// shiftState bits the filter reads or writes.
inline constexpr uint16_t kRightShift = 0x0001;
inline constexpr uint16_t kLeftShift = 0x0002;
inline constexpr uint16_t kCtrl = 0x0004;
inline constexpr uint16_t kAlt = 0x0008;
inline constexpr uint16_t kLeftCtrl = 0x0100;
inline constexpr uint16_t kLeftAlt = 0x0200;
inline constexpr uint16_t kRightCtrl = 0x0400;
inline constexpr uint16_t kRightAlt = 0x0800;
inline constexpr uint16_t kLockBits = 0xF0F0;
// The lock states and lock keys within kLockBits, which the filter carries
// through; set by whoever builds a record.
inline constexpr uint16_t kScrollLockOn = 0x0010;
inline constexpr uint16_t kNumLockOn = 0x0020;
inline constexpr uint16_t kCapsLockOn = 0x0040;
inline constexpr uint16_t kInsertOn = 0x0080;
inline constexpr uint16_t kScrollLockKey = 0x1000;
inline constexpr uint16_t kNumLockKey = 0x2000;
inline constexpr uint16_t kCapsLockKey = 0x4000;
inline constexpr uint16_t kSysReqKey = 0x8000;
static_assert((kScrollLockOn | kNumLockOn | kCapsLockOn | kInsertOn | kScrollLockKey | kNumLockKey |
               kCapsLockKey | kSysReqKey) == kLockBits);
inline constexpr uint16_t kAnyShift = 0x0003;
inline constexpr uint16_t kAnyCtrl = 0x0504;
inline constexpr uint16_t kAnyAlt = 0x0A08;
inline constexpr uint16_t kAnyCtrlOrAlt = 0x0F0C;
inline constexpr uint16_t kAnyModifier = 0x0F0F;

// keyFlags bits.
inline constexpr uint16_t kKeyTypeMask = 0x003F;
inline constexpr uint16_t kNoNlsBits = 0x0040;
inline constexpr uint16_t kSecondaryKey = 0x0080;
inline constexpr uint16_t kDiscardKey = 0x0100;

inline constexpr uint8_t kReleaseBit = 0x80;

// On a Korean system the whole bytes 0xF1 and 0xF2 are keys of their own,
// without a release bit.
constexpr bool isWholeByteKey(uint8_t rawScan, bool wholeByteKeys) {
  return wholeByteKeys && (rawScan == 0xF1 || rawScan == 0xF2);
}

// The key code of a rawScan: its low seven bits, or a whole-byte key.
constexpr uint8_t keyCodeOf(uint8_t rawScan, bool wholeByteKeys) {
  return isWholeByteKey(rawScan, wholeByteKeys) ? rawScan
                                                : static_cast<uint8_t>(rawScan & ~kReleaseBit);
}

// Shift columns under which the keyboard tables store a key's behaviour:
// indexes of their cells.
inline constexpr int kNormalColumn = 0;
inline constexpr int kShiftColumn = 1;
inline constexpr int kAltColumn = 2;
inline constexpr int kCtrlColumn = 3;
inline constexpr int kColumnCount = 4;

// The modifier bits that stand for a column when a key is rewritten.
inline constexpr std::array<uint16_t, kColumnCount> columnShiftBits = {
    0x0000, kLeftShift, kAlt | kLeftAlt, kCtrl | kLeftCtrl};

// An unsigned number of sizeof(T) bytes stored little-endian at p, and
// back: one load or store on a little-endian host, which the compiler does
// not always see in the bytewise form.
template <typename T>
T loadLittle(const void* p) {
  static_assert(std::is_unsigned_v<T>);
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native != std::endian::little) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    v = 0;
    for (size_t i = sizeof v; i-- > 0;) v = static_cast<T>((v << 8) | bytes[i]);
  }
  return v;
}
template <typename T>
void storeLittle(void* p, T v) {
  static_assert(std::is_unsigned_v<T>);
  if constexpr (std::endian::native != std::endian::little) {
    auto* bytes = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < sizeof v; ++i, v = static_cast<T>(v >> 8))
      bytes[i] = static_cast<unsigned char>(v);
    return;
  }
  std::memcpy(p, &v, sizeof v);
}

// Little-endian words, also in constant expressions.
constexpr uint16_t load16(const uint8_t (&w)[2]) {
  if (std::is_constant_evaluated()) return static_cast<uint16_t>(w[0] | (w[1] << 8));
  return loadLittle<uint16_t>(w);
}
constexpr void store16(uint8_t (&w)[2], uint16_t v) {
  if (std::is_constant_evaluated()) {
    w[0] = static_cast<uint8_t>(v & 0xFF);
    w[1] = static_cast<uint8_t>(v >> 8);
    return;
  }
  storeLittle(w, v);
}

constexpr uint16_t shiftState(const KeyRecord& k) { return load16(k.shiftState); }
constexpr void setShiftState(KeyRecord& k, uint16_t v) { store16(k.shiftState, v); }
constexpr uint16_t keyFlags(const KeyRecord& k) { return load16(k.keyFlags); }
constexpr void setKeyFlags(KeyRecord& k, uint16_t v) { store16(k.keyFlags, v); }

// The column for a modifier combination: Alt wins over Ctrl, Ctrl over Shift.
constexpr int shiftColumn(uint16_t state) {
  if (state & kAnyAlt) return kAltColumn;
  if (state & kAnyCtrl) return kCtrlColumn;
  if (state & kAnyShift) return kShiftColumn;
  return kNormalColumn;
}

// Drops every modifier bit, keeps the lock bits, and sets the column's
// left-hand modifier.
constexpr void applyColumn(KeyRecord& k, int column) {
  setShiftState(k, static_cast<uint16_t>((shiftState(k) & kLockBits) | columnShiftBits[column]));
}

}  // namespace roravuze

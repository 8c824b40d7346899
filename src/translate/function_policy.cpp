// SPDX-License-Identifier: MIT
// What the cross-layout stage does with a key's function: deliver it,
// drop it, or retype Caps Lock as the destination keyboard's key for it.
#include "filter/country_codes.h"
#include "filter/result_codes.h"
#include "tables/special_key_groups.h"
#include "translate/cross_layout_steps.h"

namespace roravuze {
namespace {

// Keys of source keyboard type 5 that a cross-layout handle drops when
// they carry no function.
struct KeyRange {
  uint8_t first, last;
};
constexpr KeyRange kType5DroppedKeys[] = {
    {0x54, 0x55}, {0x5A, 0x5E}, {0x63, 0x67}, {0x69, 0x6D}, {0x76, 0x76},
};

bool isType5DroppedKey(uint8_t key) {
  for (const KeyRange& r : kType5DroppedKeys)
    if (key >= r.first && key <= r.last) return true;
  return false;
}

// Functions that a cross-layout handle drops. Caps Lock is carried over;
// 53 and the codes that no group uses pass.
bool isDroppedFunction(KeyFunction f) {
  return (f >= 1 && f <= 13 && f != FN_CAPS_LOCK) || f == FN_BLOCKED || (f >= 41 && f <= 44) ||
         f == 51 || f == 52;
}

SpecialKeyGroupId destinationGroup(uint16_t countryCode, uint16_t dstKbdType) {
  using enum SpecialKeyGroupId;
  switch (countryCode) {
    case kJapan:
      switch (dstKbdType) {
        case 5:
          return SJ2;
        case 6:
          return SJ3;
      }
      return SJ1;
    case kTaiwan:
      switch (dstKbdType) {
        case 1:
          return ST2;
        case 5:
          return ST3;
        case 6:
          return ST4;
      }
      return ST1;
    case kKorea:
      switch (dstKbdType) {
        case 1:
          return SK1;
        case 10:
          return SK3;
        case 5:
          return SK4;
        case 6:
          return SK5;
      }
      return SK2;
  }
  return None;
}

}  // namespace

uint16_t applyFunctionPolicy(HandleEntry& entry, uint16_t countryCode, KeyFunction function) {
  if (function == FN_NONE) {
    const auto key = static_cast<uint8_t>(entry.work.rawScan & ~kReleaseBit);
    return entry.srcKbdType == 5 && isType5DroppedKey(key) ? DEZID_DISCARD : DEZID_OK;
  }
  if (function == FN_CAPS_LOCK) {
    // Delivered as typed when the destination has no such key.
    rewriteForFunction(entry, countryCode, function);
    return DEZID_OK;
  }
  return isDroppedFunction(function) ? DEZID_DISCARD : DEZID_OK;
}

uint16_t rewriteForFunction(HandleEntry& entry, uint16_t countryCode, KeyFunction function) {
  for (const SpecialKeyRecord& r :
       specialKeyGroup(destinationGroup(countryCode, entry.dstKbdType))) {
    for (int column = 0; column < kColumnCount; ++column) {
      const SpecialKeyCell& cell = r.cells[column];
      if (cell.function != function) continue;
      KeyRecord& k = entry.work;
      k.rawScan = static_cast<uint8_t>(r.scan | (k.rawScan & kReleaseBit));
      k.charCode = cell.charCode;
      k.scanCode = cell.scanCode;
      applyColumn(k, column);
      if (r.e0Only) setKeyFlags(k, keyFlags(k) | kSecondaryKey);
      return 0;
    }
  }
  return NO_FUNCTION_KEY;
}

}  // namespace roravuze

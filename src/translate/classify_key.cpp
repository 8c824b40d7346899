// SPDX-License-Identifier: MIT
// The special-key classifier.
#include "translate/classify_key.h"

#include "filter/country_codes.h"
#include "tables/special_key_groups.h"
#include "translate/key_code.h"

namespace roravuze {
namespace {

SpecialKeyGroupId sourceGroup(uint16_t countryCode, uint16_t srcKbdType) {
  using enum SpecialKeyGroupId;
  switch (countryCode) {
    case kJapan:
      switch (srcKbdType) {
        case 0:
        case 1:
          return SJ1;
        case 5:
          return SJ2;
        case 6:
          return SJ3;
      }
      return None;
    case kTaiwan:
      switch (srcKbdType) {
        case 0:
          return ST1;
        case 1:
          return ST2;
        case 5:
          return ST3;
        case 6:
          return ST4;
      }
      return None;
    case kKorea:
      switch (srcKbdType) {
        case 1:
          return SK1;
        case 11:
          return SK2;
        case 10:
          return SK3;
        case 5:
          return SK4;
        case 6:
          return SK5;
      }
      return None;
  }
  return None;
}

}  // namespace

KeyFunction classifyKey(const HandleEntry& entry, uint16_t countryCode) {
  const KeyRecord& k = entry.work;
  const uint8_t key = keyCodeOf(k.rawScan, countryCode);
  const bool secondary = (keyFlags(k) & kSecondaryKey) != 0;
  for (const SpecialKeyRecord& r : specialKeyGroup(sourceGroup(countryCode, entry.srcKbdType))) {
    if (r.scan == key && (!r.e0Only || secondary))
      return r.cells[shiftColumn(shiftState(k))].function;
  }
  return FN_NONE;
}

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// The special-key classifier: the function of a keystroke on the source
// keyboard, independent of the keyboard.
#pragma once

#include <cstdint>

#include "base/always_inline.h"
#include "base/country_codes.h"
#include "base/key_function.h"
#include "filter/handle_table.h"
#include "tables/special_key_groups.h"
#include "translate/shift_column_lookup.h"
#include "translate/working_copy.h"

namespace roravuze {

// The group that describes a source keyboard type on a country, or None.
constexpr SpecialKeyGroupId sourceGroup(uint16_t countryCode, uint16_t srcKbdType) {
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

// The function of a key in its shift column, looked up in the plan's source
// group; FN_NONE for a key the group does not list, or when the country has
// no groups.
RORAVUZE_ALWAYS_INLINE KeyFunction classifyKey(const TranslationPlan& plan, uint8_t rawScan,
                                               uint16_t keyFlags, uint16_t shiftState) {
  // kSecondaryKey (0x80) times 2 selects the second half of the row.
  static_assert(kSecondaryKey * 2 == 256);
  const unsigned secondaryHalf = (keyFlags & kSecondaryKey) * 2u;
  return specialKeyLookups
      .functionOfRaw[plan.sourceGroup][secondaryHalf + rawScan][shiftColumnOf(shiftState)];
}

// The same for the key of a working copy, or of a record.
RORAVUZE_ALWAYS_INLINE KeyFunction classifyKey(const TranslationPlan& plan, const WorkingCopy& k) {
  return classifyKey(plan, k.rawScan(), k.keyFlags(), k.shiftState());
}
RORAVUZE_ALWAYS_INLINE KeyFunction classifyKey(const TranslationPlan& plan, const KeyRecord& k) {
  return classifyKey(plan, k.rawScan, keyFlags(k), shiftState(k));
}

}  // namespace roravuze

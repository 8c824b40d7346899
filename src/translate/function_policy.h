// SPDX-License-Identifier: MIT
// What the cross-layout stage does with a key's function: deliver it,
// drop it, or retype Caps Lock as the destination keyboard's key for it.
#pragma once

#include <array>
#include <cstdint>

#include "base/always_inline.h"
#include "base/country_codes.h"
#include "base/key_function.h"
#include "base/result_codes.h"
#include "filter/handle_table.h"
#include "tables/special_key_groups.h"
#include "translate/translation_plan.h"
#include "translate/working_copy.h"

namespace roravuze {

// Keys of source keyboard type 5 that a cross-layout handle drops when
// they carry no function.
struct KeyRange {
  uint8_t first, last;
};
inline constexpr KeyRange kType5DroppedKeys[] = {
    {0x54, 0x55}, {0x5A, 0x5E}, {0x63, 0x67}, {0x69, 0x6D}, {0x76, 0x76},
};

// The same keys as a bit per key code, derived from the ranges.
inline constexpr std::array<uint64_t, 2> kType5DroppedKeySet = [] {
  std::array<uint64_t, 2> set{};
  for (const KeyRange& r : kType5DroppedKeys)
    for (unsigned key = r.first; key <= r.last; ++key) set[key / 64] |= uint64_t{1} << (key % 64);
  return set;
}();

constexpr bool isType5DroppedKey(uint8_t key) {
  return key < 128 && ((kType5DroppedKeySet[key / 64] >> (key % 64)) & 1) != 0;
}

// Functions that a cross-layout handle drops. Caps Lock is carried over;
// 53 and the codes that no group uses pass.
constexpr bool isDroppedFunction(KeyFunction f) {
  return (f >= 1 && f <= 13 && f != FN_CAPS_LOCK) || f == FN_BLOCKED || (f >= 41 && f <= 44) ||
         f == 51 || f == 52;
}

// The group that describes a destination keyboard type on a country, or
// None on a country without groups.
constexpr SpecialKeyGroupId destinationGroup(uint16_t countryCode, uint16_t dstKbdType) {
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

// Retypes the key as `to`, the first key and column of the destination
// keyboard's group that carries its function. 0 when rewritten,
// NO_FUNCTION_KEY when the destination has no such key (the record is then
// unchanged).
RORAVUZE_ALWAYS_INLINE uint16_t rewriteForFunction(WorkingCopy& k, const FunctionKey& to) {
  if (to.found == 0) return NO_FUNCTION_KEY;
  k.rewriteKey(readRewrite(to));
  k.setKeyFlags(k.keyFlags() | to.keyFlagsSet);
  return 0;
}

// What the cross-layout stage does with a key of function `function`.
enum class FunctionVerdict : uint8_t { Deliver, Discard, RetypeCapsLock };

// The verdict on a key (rawScan) of `function` from a source keyboard of
// type 5 or another.
constexpr FunctionVerdict functionVerdict(bool type5Source, uint8_t rawScan, KeyFunction function) {
  if (function == FN_NONE) {
    const auto key = static_cast<uint8_t>(rawScan & ~kReleaseBit);
    return type5Source && isType5DroppedKey(key) ? FunctionVerdict::Discard
                                                 : FunctionVerdict::Deliver;
  }
  if (function == FN_CAPS_LOCK) return FunctionVerdict::RetypeCapsLock;
  return isDroppedFunction(function) ? FunctionVerdict::Discard : FunctionVerdict::Deliver;
}

// Carries out a verdict: DEZID_DISCARD, or DEZID_OK (Caps Lock retyped for
// the destination, or delivered as typed when the destination has no such
// key).
RORAVUZE_ALWAYS_INLINE uint16_t applyFunctionVerdict(const TranslationPlan& plan, WorkingCopy& work,
                                                     FunctionVerdict verdict) {
  switch (verdict) {
    case FunctionVerdict::Discard:
      return DEZID_DISCARD;
    case FunctionVerdict::RetypeCapsLock:
      rewriteForFunction(work, plan.capsLockKey);
      return DEZID_OK;
    default:
      return DEZID_OK;
  }
}

// What a key of function `function` may do on the destination keyboard:
// DEZID_DISCARD, or DEZID_OK (Caps Lock retyped for the destination).
RORAVUZE_ALWAYS_INLINE uint16_t applyFunctionPolicy(const TranslationPlan& plan, WorkingCopy& work,
                                                    KeyFunction function) {
  return applyFunctionVerdict(
      plan, work, functionVerdict(plan.flags & kPlanType5Source, work.rawScan(), function));
}

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// The key-type filter: keys that the record itself marks for dropping.
#pragma once

#include <cstdint>

#include "translate/decision.h"
#include "translate/handle_entry.h"

namespace roravuze {

// DEZID_DISCARD for a key flagged for discarding, of key type 0x30, 0x32 or
// 0x33, or of key type 0x02 between different keyboard types without
// status bit 0x02; else DEZID_OK: the key goes on.
inline uint16_t keyTypeFilter(const HandleEntry& handle, const KeyRecord& key, Decision& why) {
  const uint16_t flags = keyFlags(key);
  const auto keyType = static_cast<uint8_t>(flags & kKeyTypeMask);
  // Most keys meet none of the conditions below: one test tells.
  constexpr uint64_t kTypesLookedAt =
      (uint64_t{1} << 0x02) | (uint64_t{1} << 0x30) | (uint64_t{1} << 0x32) | (uint64_t{1} << 0x33);
  if ((flags & kDiscardKey) == 0 && ((kTypesLookedAt >> keyType) & 1) == 0) return DEZID_OK;
  if (flags & kDiscardKey) {
    why.rule = Rule::kFlaggedForDiscard;
    return DEZID_DISCARD;
  }
  if (keyType == 0x30 || keyType == 0x32 || keyType == 0x33) {
    why.rule = Rule::kKeyTypeDiscarded;
    why.detail = keyType;
    return DEZID_DISCARD;
  }
  if (keyType == 0x02 && handle.sameLayout != 1 && (key.status & 0x02) == 0) {
    why.rule = Rule::kKeyType02BetweenLayouts;
    return DEZID_DISCARD;
  }
  return DEZID_OK;
}

}  // namespace roravuze

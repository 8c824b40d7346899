// SPDX-License-Identifier: MIT
// The key-type filter: keys that the record itself marks for dropping.
#pragma once

#include <cstdint>

#include "base/inline_step.h"
#include "translate/decision.h"
#include "translate/handle_state.h"

namespace roravuze {

// DEZID_DISCARD for a key flagged for discarding, of key type 0x30, 0x32 or
// 0x33, or of key type 0x02 between different keyboard types without
// status bit 0x02; else DEZID_OK: the key goes on.
template <typename Why>
RORAVUZE_INLINE_STEP uint16_t keyTypeFilter(const HandleState& handle, const KeyRecord& key,
                                            Why& why) {
  const uint16_t flags = keyFlags(key);
  const auto keyType = static_cast<uint8_t>(flags & kKeyTypeMask);
  if (flags & kDiscardKey) {
    why.rule = Rule::kFlaggedForDiscard;
    return DEZID_DISCARD;
  }
  if (keyType == 0x30 || keyType == 0x32 || keyType == 0x33) {
    why.rule = Rule::kKeyTypeDiscarded;
    why.detail = keyType;
    return DEZID_DISCARD;
  }
  if (keyType == 0x02 && handle.settings.sameLayout != 1 && (key.status & 0x02) == 0) {
    why.rule = Rule::kKeyType02BetweenLayouts;
    return DEZID_DISCARD;
  }
  return DEZID_OK;
}

}  // namespace roravuze

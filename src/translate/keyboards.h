// SPDX-License-Identifier: MIT
// A handle's two keyboard types on the system's country, and the rules each
// selects.
#pragma once

#include <cstdint>

#include "tables/keyboard_type_rules.h"
#include "translate/handle_state.h"

namespace roravuze {

// The rules are looked up where a step needs them, so that a keystroke
// looks up only what its steps read.
struct Keyboards {
  uint16_t country;
  uint16_t srcKbdType;
  uint16_t dstKbdType;

  const KeyboardTypeRules& source() const { return keyboardTypeRules(country, srcKbdType); }
  const KeyboardTypeRules& destination() const { return keyboardTypeRules(country, dstKbdType); }
};

inline Keyboards keyboardsOf(const HandleState& entry, uint16_t country) {
  return {country, entry.settings.srcKbdType, entry.settings.dstKbdType};
}

}  // namespace roravuze

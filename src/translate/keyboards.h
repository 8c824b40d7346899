// SPDX-License-Identifier: MIT
// A handle's two keyboard types on the system's country, and the rules each
// selects.
#pragma once

#include <cstdint>

#include "tables/keyboard_type_rules.h"
#include "translate/handle_entry.h"

namespace roravuze {

struct Keyboards {
  uint16_t country;
  const KeyboardTypeRules& source;  // of the handle's source keyboard type
  uint16_t dstKbdType;

  // Of the destination keyboard type: looked up by the one step that needs it.
  const KeyboardTypeRules& destination() const { return keyboardTypeRules(country, dstKbdType); }
};

inline Keyboards keyboardsOf(const HandleEntry& entry, uint16_t country) {
  return {country, keyboardTypeRules(country, entry.srcKbdType), entry.dstKbdType};
}

}  // namespace roravuze

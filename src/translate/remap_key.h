// SPDX-License-Identifier: MIT
// The remap step: a character that the two keyboards place on different
// keys or columns moves to where the destination keyboard has it.
#pragma once

#include <cstdint>

#include "base/country_codes.h"
#include "base/inline_step.h"
#include "tables/remap_tables.h"
#include "translate/decision.h"
#include "translate/handle_entry.h"
#include "translate/keyboards.h"

namespace roravuze {

// Moves the character of a key listed in the handle's source remap table to
// the first key and column of its destination table that delivers it (the
// decision's rule is then Rule::kRemapped). DEZID_DISCARD when the source
// column has no counterpart or no destination pair holds its character;
// DEZID_OK otherwise, the key changed or not.
RORAVUZE_INLINE_STEP uint16_t remapKey(const HandleEntry& handle, const Keyboards& keyboards,
                                       KeyRecord& key, Decision& why) {
  // 1-2. The first source entry of the key code (the whole byte for 0xF1
  // and 0xF2 in Korea); none: the key goes on. The bound tables take part
  // whole, as DBKBDOPEN binds them.
  const bool wholeByteKeys = keyboards.country == kKorea;
  const unsigned from = remapSourceEntry(handle.srcMap, wholeByteKeys, key.rawScan);
  if (from == 0) return DEZID_OK;
  // 3-6. The pair of the key's column, and what becomes of it on the
  // destination table, answered by the lookup derived from both tables.
  const auto column = static_cast<unsigned>(shiftColumn(shiftState(key)));
  const RemapOutcome& to = remapOutcome(handle.srcMap, handle.dstMap, from, column);
  why.keyCode = keyCodeOf(key.rawScan, wholeByteKeys);
  why.column = static_cast<uint8_t>(column);
  why.table = handle.srcMap;
  why.entry = static_cast<uint8_t>(from);
  if (to.action == kRemapMoved) {
    // No table lists a whole-byte key, so the key found has a release bit.
    key.rawScan = static_cast<uint8_t>(to.scan | (key.rawScan & kReleaseBit));
    key.charCode = to.charCode;
    key.scanCode = to.scanCode;
    applyColumn(key, to.column);
    why.rule = Rule::kRemapped;
    why.toKey = to.scan;
    why.toColumn = to.column;
    return DEZID_OK;
  }
  if (to.action == kRemapNoCounterpart) {
    why.rule = Rule::kNoCounterpart;
    return DEZID_DISCARD;
  }
  if (to.action == kRemapNoDestinationPair) {
    why.rule = Rule::kNoDestinationPair;
    why.detail = remapTable(handle.srcMap)[from - 1].pairs[column].charCode;
    return DEZID_DISCARD;
  }
  return DEZID_OK;  // the pair is marked not remapped
}

}  // namespace roravuze

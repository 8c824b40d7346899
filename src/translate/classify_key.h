// SPDX-License-Identifier: MIT
// The special-key classifier: the function of a keystroke on the source
// keyboard.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/country_codes.h"
#include "base/inline_step.h"
#include "base/key_function.h"
#include "base/key_record.h"
#include "tables/input_mode_keys.h"
#include "translate/decision.h"
#include "translate/keyboards.h"

namespace roravuze {

// The function of the key in its shift column, in the source keyboard's
// special-key group; FN_NONE for a key the group does not list, or without
// a group. Records in `why` the key code, the column and the function.
template <typename Why>
RORAVUZE_INLINE_STEP KeyFunction classifyKey(const Keyboards& keyboards, const KeyRecord& key,
                                             Why& why) {
  // 1. The column. 2. The key code, a whole byte for 0xF1 and 0xF2 in Korea.
  const int column = shiftColumn(shiftState(key));
  why.keyCode = keyCodeOf(key.rawScan, keyboards.country == kKorea);
  why.column = static_cast<uint8_t>(column);
  // 3. The source group. 4-5. The cell of the first record that fits the
  // key (an e0Only record only with the secondary-key bit), answered by the
  // lookup derived from the groups; the None group lists no key.
  const auto group = static_cast<size_t>(keyboards.source().sourceGroup);
  const unsigned secondaryHalf = (keyFlags(key) & kSecondaryKey) ? 256 : 0;
  const auto function = static_cast<KeyFunction>(
      inputModeKeyLookups.functionOfRaw[group][secondaryHalf + key.rawScan][column]);
  why.function = function;
  return function;
}

}  // namespace roravuze

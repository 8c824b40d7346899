// SPDX-License-Identifier: MIT
// The same-layout stage: equal keyboard types keep the key and rebuild its
// NLS shift byte from the key's function.
#include "translate/same_layout_stage.h"

#include "filter/country_codes.h"
#include "tables/nls_function_bits.h"
#include "translate/classify_key.h"
#include "translate/stages.h"

namespace roravuze {

void applyNlsFunction(HandleEntry& entry, uint16_t countryCode, KeyFunction function) {
  if (keyFlags(entry.work) & kNoNlsBits) return;
  for (const NlsFunctionBits& row : nlsFunctionBits()) {
    if (row.function != function) continue;
    uint8_t bits = 0;
    switch (countryCode) {
      case kJapan:
        bits = row.japan;
        break;
      case kKorea:
        bits = row.korea;
        break;
      case kTaiwan:
        // On Taiwanese keyboards Caps Lock sets bits from keyboard type 0 only.
        if (function != FN_CAPS_LOCK || entry.srcKbdType == 0) bits = row.taiwan;
        break;
    }
    entry.work.nlsShift |= bits;
    return;
  }
}

uint16_t sameLayoutStage(HandleEntry& entry, uint16_t countryCode) {
  if (entry.nlsPassThrough == 1) return DEZID_OK;
  if (countryCode != kJapan && countryCode != kKorea && countryCode != kTaiwan) return DEZID_OK;
  entry.work.nlsShift = 0;
  const KeyFunction f = classifyKey(entry, countryCode);
  if (f == FN_BLOCKED) return DEZID_DISCARD;
  if (f != FN_NONE) applyNlsFunction(entry, countryCode, f);
  return DEZID_OK;
}

}  // namespace roravuze

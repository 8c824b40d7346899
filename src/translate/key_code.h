// SPDX-License-Identifier: MIT
// The code a keystroke is looked up by in the keyboard tables.
#pragma once

#include <cstdint>

#include "filter/country_codes.h"
#include "filter/key_record.h"

namespace roravuze {

// The low seven bits of rawScan; on a Korean system the whole bytes 0xF1 and
// 0xF2 are keys of their own (they have no release).
constexpr bool isWholeByteKey(uint8_t rawScan, uint16_t countryCode) {
  return countryCode == kKorea && (rawScan == 0xF1 || rawScan == 0xF2);
}

constexpr uint8_t keyCodeOf(uint8_t rawScan, uint16_t countryCode) {
  return isWholeByteKey(rawScan, countryCode) ? rawScan
                                              : static_cast<uint8_t>(rawScan & ~kReleaseBit);
}

constexpr uint8_t releaseBitOf(uint8_t rawScan, uint16_t countryCode) {
  return isWholeByteKey(rawScan, countryCode) ? 0 : static_cast<uint8_t>(rawScan & kReleaseBit);
}

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// The NLS shift bits that a special key's function sets, by country.
#pragma once

#include <cstdint>

#include "base/country_codes.h"
#include "base/export.h"
#include "base/key_function.h"

namespace roravuze {

struct NlsFunctionBits {
  uint8_t function;  // a KeyFunction
  uint8_t japan;     // bits on a Japanese system; 0: none
  uint8_t korea;
  uint8_t taiwan;  // for Caps Lock only where the keyboard type's rules say so
};

// The bits of the first row of each function value, by country column (0
// Japan, 1 Korea, 2 Taiwan) and function, derived from the rows at compile
// time; 0 for a function without a row.
inline constexpr int kNlsJapan = 0;
inline constexpr int kNlsKorea = 1;
inline constexpr int kNlsTaiwan = 2;
struct NlsBitsLookup {
  uint8_t bits[3][256];
};
extern const NlsBitsLookup nlsBitsLookup RORAVUZE_INTERNAL;

// The bits of `function` on a system of `country` (Japan, Korea or Taiwan).
inline uint8_t nlsBitsOf(uint16_t country, KeyFunction function) {
  const int column = country == kKorea ? kNlsKorea : country == kTaiwan ? kNlsTaiwan : kNlsJapan;
  return nlsBitsLookup.bits[column][function];
}

}  // namespace roravuze

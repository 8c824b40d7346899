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

// The bits of the first row of each function value, by country code from 81
// to 88 and function, derived from the rows at compile time; 0 for a
// function without a row, and on the codes of no keyboard country.
inline constexpr uint16_t kFirstNlsCountry = kJapan;
struct NlsBitsLookup {
  uint8_t bits[8][256];
};
extern const NlsBitsLookup nlsBitsLookup RORAVUZE_INTERNAL;
static_assert(kJapan >= kFirstNlsCountry && kTaiwan < kFirstNlsCountry + 8);

// The bits of `function` on a system of `country`.
inline uint8_t nlsBitsOf(uint16_t country, KeyFunction function) {
  const unsigned column = country - kFirstNlsCountry;
  return column < 8 ? nlsBitsLookup.bits[column][function] : 0;
}

}  // namespace roravuze

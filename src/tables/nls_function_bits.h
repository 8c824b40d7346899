// SPDX-License-Identifier: MIT
// The NLS shift bits that a special key's function sets, by country.
#pragma once

#include <cstdint>
#include <span>

#include "base/export.h"

namespace roravuze {

struct NlsFunctionBits {
  uint8_t function;  // a KeyFunction
  uint8_t japan;     // bits on a Japanese system; 0: none
  uint8_t korea;
  uint8_t taiwan;  // for function 4 on source keyboard type 0 only
};

// One row per function that sets bits anywhere, in function order.
std::span<const NlsFunctionBits> nlsFunctionBits();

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

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// The NLS shift bits that a special key's function sets, by country.
#pragma once

#include <cstdint>
#include <span>

namespace roravuze {

struct NlsFunctionBits {
  uint8_t function;  // a KeyFunction
  uint8_t japan;     // bits on a Japanese system; 0: none
  uint8_t korea;
  uint8_t taiwan;  // for function 4 on source keyboard type 0 only
};

// One row per function that sets bits anywhere, in function order.
std::span<const NlsFunctionBits> nlsFunctionBits();

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// The class-1 keyboards DBKBDINIT knows, and the type each gives on a country.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "base/country_codes.h"

namespace roravuze {

// The two class-1 keyboards, named by the pair (kbdSubId, kbdId).
struct ClassOnePair {
  uint16_t subId;
  uint16_t id;
};
inline constexpr ClassOnePair kClassOnePairs[] = {{0x31, 0x3031}, {0x32, 0x82B3}};

// What a class-1 pair gives on a country: a type, no type, or the Korean probe's choice.
inline constexpr uint16_t kClassOneNoType = 0xFFFF;
inline constexpr uint16_t kClassOneProbedType = 0xFFFE;
// The probe's choice: type 11 when the Korean driver is loaded with "/k3".
inline constexpr uint16_t kProbedTypeK3 = 11, kProbedTypeOtherwise = 10;

// The type of each pair of kClassOnePairs, by country. A country without a row knows neither pair.
struct ClassOneRow {
  uint16_t country;
  std::array<uint16_t, std::size(kClassOnePairs)> types;
};
inline constexpr ClassOneRow kClassOneTypes[] = {
    {kJapan, {0, 1}},
    {kTaiwan, {0, 1}},
    {kKorea, {kClassOneProbedType, 1}},
    // Country 86 recognises the second keyboard only.
    {kPrc, {kClassOneNoType, 0}},
};
static_assert(std::size(kClassOnePairs) == 2 && std::size(kClassOneTypes) == 4);
static_assert([] {
  for (size_t i = 0; i < std::size(kClassOneTypes); ++i)
    for (size_t j = i + 1; j < std::size(kClassOneTypes); ++j)
      if (kClassOneTypes[i].country == kClassOneTypes[j].country) return false;
  return true;
}());

}  // namespace roravuze

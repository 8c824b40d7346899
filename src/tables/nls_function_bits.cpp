// SPDX-License-Identifier: MIT
// The contents of the NLS bit table, with a check of its shape.
#include "tables/nls_function_bits.h"

#include <iterator>
#include <span>

namespace roravuze {
namespace {

// clang-format off
constexpr NlsFunctionBits kRows[] = {
    // function, Japan, Korea, Taiwan
    { 1, 0x08, 0x08, 0x08},
    { 2, 0x0C, 0x00, 0x00},
    { 3, 0x0A, 0x00, 0x00},
    { 4, 0x00, 0x00, 0x08},
    { 5, 0x40, 0x00, 0x00},
    { 6, 0x10, 0x10, 0x10},
    { 7, 0x11, 0x11, 0x11},
    { 8, 0x01, 0x01, 0x01},
    { 9, 0x80, 0x00, 0x8A},
    {41, 0x00, 0x80, 0x00},
    {42, 0x00, 0x40, 0x00},
    {43, 0x00, 0x0C, 0x00},
    {44, 0x00, 0x0A, 0x00},
    {51, 0x00, 0x00, 0x0C},
    {52, 0x00, 0x00, 0x0A},
};
// clang-format on

// The lookup takes the first row of a function.
constexpr bool functionsAscend() {
  for (size_t i = 1; i < std::size(kRows); ++i)
    if (kRows[i - 1].function >= kRows[i].function) return false;
  return true;
}
static_assert(functionsAscend(), "a function repeats or stands out of order");
static_assert(std::size(kRows) <= 15);

consteval NlsBitsLookup lookupOf(std::span<const NlsFunctionBits> rows) {
  NlsBitsLookup lookup{};
  for (size_t i = rows.size(); i-- > 0;) {
    lookup.bits[kJapan - kFirstNlsCountry][rows[i].function] = rows[i].japan;
    lookup.bits[kKorea - kFirstNlsCountry][rows[i].function] = rows[i].korea;
    lookup.bits[kTaiwan - kFirstNlsCountry][rows[i].function] = rows[i].taiwan;
  }
  return lookup;
}

}  // namespace

constexpr NlsBitsLookup nlsBitsLookup = lookupOf(kRows);

}  // namespace roravuze

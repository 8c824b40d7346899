// SPDX-License-Identifier: MIT
// What a keyboard type selects on a system of each country: the special-key
// group it is read with as a source and as a destination, the remap table
// bound for it, the right-hand modifiers it folds, the guard's scan column
// and the type-5 discard list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "base/country_codes.h"
#include "tables/input_mode_keys.h"
#include "tables/remap_table_id.h"

namespace roravuze {

// KeyboardTypeRules::guardColumn of a type the code-page guard never looks at.
inline constexpr uint8_t kNoGuard = 0xFF;

struct KeyboardTypeRules {
  uint16_t country;                      // kJapan, kKorea, kTaiwan, or kOtherCountry
  uint16_t kbdType;                      // 0, 1, 5, 6, 10, 11, 16, or kOtherType
  InputModeKeyGroupId sourceGroup;       // its special keys, typed on it
  InputModeKeyGroupId destinationGroup;  // where its functions sit, typed for it
  RemapTableId remapTable;               // bound for it on either side
  bool foldsRightCtrl;                   // as the source, right Ctrl becomes left Ctrl
  bool foldsRightAlt;                    // ... right Alt becomes left Alt
  uint8_t guardColumn;                   // the code-page guard's scan column, or kNoGuard
  bool dropsType5Keys;                   // as the source, drops its listed keys without function
  bool capsLockSetsNlsBits;              // as the source, Caps Lock sets its NLS bits
};

inline constexpr uint16_t kOtherCountry = 0;    // every country without keyboard tables
inline constexpr uint16_t kOtherType = 0xFFFF;  // every keyboard type not listed

namespace keyboard_type_rules {

using G = InputModeKeyGroupId;
constexpr G SJ1 = G::kSJ1, SJ2 = G::kSJ2, SJ3 = G::kSJ3, ST1 = G::kST1, ST2 = G::kST2,
            ST3 = G::kST3, ST4 = G::kST4, SK1 = G::kSK1, SK2 = G::kSK2, SK3 = G::kSK3,
            SK4 = G::kSK4, SK5 = G::kSK5, None = G::kNone;
constexpr RemapTableId RJ1 = RemapTableId::kRJ1, RJ2 = RemapTableId::kRJ2, RK1 = RemapTableId::kRK1,
                       RK2 = RemapTableId::kRK2, RT1 = RemapTableId::kRT1, RT2 = RemapTableId::kRT2,
                       RT3 = RemapTableId::kRT3, NoTable = RemapTableId::kNone;
constexpr bool Y = true, n = false;
constexpr uint16_t kOther = kOtherType;
constexpr uint8_t kNo = kNoGuard;

// clang-format off
inline constexpr KeyboardTypeRules kRows[] = {
  // country       type    source  dest   remap    foldCtrl foldAlt guard type5 capsBits
    {kJapan,        0,      SJ1,    SJ1,   RJ1,     Y, Y, 2,   n, Y},
    {kJapan,        1,      SJ1,    SJ1,   RJ1,     Y, Y, 2,   n, Y},
    {kJapan,        5,      SJ2,    SJ2,   RJ2,     n, n, 0,   Y, Y},
    {kJapan,        6,      SJ3,    SJ3,   RJ2,     Y, n, 1,   n, Y},
    {kJapan,        10,     None,   SJ1,   RJ1,     n, n, kNo, n, Y},
    {kJapan,        11,     None,   SJ1,   RJ1,     Y, Y, kNo, n, Y},
    {kJapan,        16,     None,   SJ1,   RJ1,     n, n, kNo, n, Y},
    {kJapan,        kOther, None,   SJ1,   RJ1,     n, n, kNo, n, Y},
    {kKorea,        0,      None,   SK2,   RK1,     Y, Y, 2,   n, Y},
    {kKorea,        1,      SK1,    SK1,   RK1,     Y, Y, 2,   n, Y},
    {kKorea,        5,      SK4,    SK4,   RK2,     n, n, 0,   Y, Y},
    {kKorea,        6,      SK5,    SK5,   RK2,     Y, n, 1,   n, Y},
    {kKorea,        10,     SK3,    SK3,   RK1,     n, n, kNo, n, Y},
    {kKorea,        11,     SK2,    SK2,   RK1,     Y, Y, kNo, n, Y},
    {kKorea,        16,     None,   SK2,   RK1,     n, n, kNo, n, Y},
    {kKorea,        kOther, None,   SK2,   RK1,     n, n, kNo, n, Y},
    {kTaiwan,       0,      ST1,    ST1,   RT1,     Y, Y, 2,   n, Y},
    {kTaiwan,       1,      ST2,    ST2,   RT2,     Y, Y, 2,   n, n},
    {kTaiwan,       5,      ST3,    ST3,   RT3,     n, n, 0,   Y, n},
    {kTaiwan,       6,      ST4,    ST4,   RT3,     Y, n, 1,   n, n},
    {kTaiwan,       10,     None,   ST1,   RT1,     n, n, kNo, n, n},
    {kTaiwan,       11,     None,   ST1,   RT1,     Y, Y, kNo, n, n},
    {kTaiwan,       16,     None,   ST1,   RT1,     n, n, kNo, n, n},
    {kTaiwan,       kOther, None,   ST1,   RT1,     n, n, kNo, n, n},
    {kOtherCountry, 0,      None,   None,  NoTable, Y, Y, 2,   n, Y},
    {kOtherCountry, 1,      None,   None,  NoTable, Y, Y, 2,   n, Y},
    {kOtherCountry, 5,      None,   None,  NoTable, n, n, 0,   Y, Y},
    {kOtherCountry, 6,      None,   None,  NoTable, Y, n, 1,   n, Y},
    {kOtherCountry, 10,     None,   None,  NoTable, n, n, kNo, n, Y},
    {kOtherCountry, 11,     None,   None,  NoTable, Y, Y, kNo, n, Y},
    {kOtherCountry, 16,     None,   None,  NoTable, n, n, kNo, n, Y},
    {kOtherCountry, kOther, None,   None,  NoTable, n, n, kNo, n, Y},
};
// clang-format on

inline constexpr uint16_t kCountries[] = {kJapan, kKorea, kTaiwan, kOtherCountry};
inline constexpr uint16_t kTypes[] = {0, 1, 5, 6, 10, 11, 16, kOtherType};
inline constexpr size_t kCountryCount = std::size(kCountries);
inline constexpr size_t kTypeCount = std::size(kTypes);

// The index of a country in kCountries and of a type in kTypes; the last
// stands for every value not listed.
constexpr size_t countryIndex(uint16_t country) {
  for (size_t i = 0; i + 1 < kCountryCount; ++i)
    if (kCountries[i] == country) return i;
  return kCountryCount - 1;
}
constexpr size_t typeIndex(uint16_t kbdType) {
  for (size_t i = 0; i + 1 < kTypeCount; ++i)
    if (kTypes[i] == kbdType) return i;
  return kTypeCount - 1;
}

// The keyboard countries lie within 81-88 and the types below 17, so that
// the lookup below has a row for every code and a column for every type.
inline constexpr uint16_t kFirstCountry = kJapan;
inline constexpr size_t kCountrySpan = 8, kTypeSpan = 17;
static_assert(kTaiwan < kFirstCountry + kCountrySpan && kTypes[kTypeCount - 2] < kTypeSpan);

// Every country and type has exactly one row.
consteval bool everyPairHasOneRow() {
  int seen[kCountryCount][kTypeCount]{};
  for (const KeyboardTypeRules& r : kRows) ++seen[countryIndex(r.country)][typeIndex(r.kbdType)];
  for (auto& types : seen)
    for (int count : types)
      if (count != 1) return false;
  return true;
}
static_assert(everyPairHasOneRow(), "a country and keyboard type without exactly one row");

// The row of each country code from 81 to 88 (and one more for every other
// code) and of each type value below kTypeSpan (and one more for every other
// value), derived from the rows.
struct RowIndex {
  uint8_t row[kCountrySpan + 1][kTypeSpan + 1];
};
consteval RowIndex rowIndexOf() {
  RowIndex index{};
  for (size_t c = 0; c <= kCountrySpan; ++c) {
    const auto country =
        static_cast<uint16_t>(c < kCountrySpan ? kFirstCountry + c : kOtherCountry);
    for (size_t t = 0; t <= kTypeSpan; ++t) {
      const auto type = static_cast<uint16_t>(t < kTypeSpan ? t : kOtherType);
      for (size_t i = 0; i < std::size(kRows); ++i)
        if (countryIndex(kRows[i].country) == countryIndex(country) &&
            typeIndex(kRows[i].kbdType) == typeIndex(type))
          index.row[c][t] = static_cast<uint8_t>(i);
    }
  }
  return index;
}
inline constexpr RowIndex kRowIndex = rowIndexOf();

}  // namespace keyboard_type_rules

// The rules of a keyboard type on a system of a country; every value has
// them (those of the other countries, or other types).
constexpr const KeyboardTypeRules& keyboardTypeRules(uint16_t country, uint16_t kbdType) {
  using namespace keyboard_type_rules;
  const unsigned countryOffset = country - kFirstCountry;
  return kRows[kRowIndex.row[countryOffset < kCountrySpan ? countryOffset : kCountrySpan]
                            [kbdType < kTypeSpan ? kbdType : kTypeSpan]];
}

// Whether the country has keyboard tables (special-key groups, remap tables,
// NLS bits and the code-page guard).
constexpr bool hasKeyboardTables(uint16_t country) {
  return country == kJapan || country == kKorea || country == kTaiwan;
}

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// DBKBDINIT: the keyboard-type code of a keyboard description on the current country.
#include <array>
#include <optional>

#include "base/atomic_ref.h"
#include "base/country_codes.h"
#include "base/export.h"
#include "filter/handle_table.h"
#include "filter/state_lock.h"
#include "platform/korean_layout_probe.h"

namespace roravuze {
namespace {

// The two class-1 keyboards, named by the pair (kbdSubId, kbdId).
struct KbdPair {
  uint16_t subId;
  uint16_t id;
};
constexpr KbdPair kPairs[] = {{0x31, 0x3031}, {0x32, 0x82B3}};

// What a class-1 pair gives on a country: a type, no type, or the Korean probe's choice.
constexpr uint16_t kNoType = 0xFFFF;
constexpr uint16_t kProbedType = 0xFFFE;

// The type of each pair of kPairs, by country. A country without a row knows neither pair.
struct ClassOneRow {
  uint16_t country;
  std::array<uint16_t, std::size(kPairs)> types;
};
constexpr ClassOneRow kClassOneTypes[] = {
    {kJapan, {0, 1}},
    {kTaiwan, {0, 1}},
    {kKorea, {kProbedType, 1}},
    // Country 86 recognises the second keyboard only.
    {kPrc, {kNoType, 0}},
};
static_assert(std::size(kPairs) == 2 && std::size(kClassOneTypes) == 4);
static_assert([] {
  for (size_t i = 0; i < std::size(kClassOneTypes); ++i)
    for (size_t j = i + 1; j < std::size(kClassOneTypes); ++j)
      if (kClassOneTypes[i].country == kClassOneTypes[j].country) return false;
  return true;
}());

std::optional<uint16_t> classOneType(uint16_t country, uint16_t subId, uint16_t id) {
  for (const ClassOneRow& row : kClassOneTypes) {
    if (row.country != country) continue;
    for (size_t pair = 0; pair < std::size(kPairs); ++pair) {
      if (kPairs[pair].subId != subId || kPairs[pair].id != id) continue;
      const uint16_t type = row.types[pair];
      if (type == kNoType) return std::nullopt;
      // The Korean keyboard is type 11 when its driver is loaded with "/k3".
      if (type == kProbedType) return probeKoreanLayout() == 3 ? 11 : 10;
      return type;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace
}  // namespace roravuze

using namespace roravuze;

RORAVUZE_EXPORT uint16_t DBKBDINIT(uint16_t kbdClass, uint16_t kbdSubId, uint16_t kbdId,
                                   uint16_t* pKbdType) {
  // The country is taken afresh on every call, for this call and the later ones; the handle
  // table is left as it is, initialised or not. Without the lock of a shared state the later
  // calls keep the country they had.
  LibraryState& s = libraryState();
  const uint16_t country = queryCountryCode();
  {
    const StateLock lock(s);
    if (lock.taken()) atomicRef(s.countryCode).store(country, std::memory_order_relaxed);
  }
  if (pKbdType == nullptr) return DEZID_ERR_PARAMETER;

  std::optional<uint16_t> type;
  switch (kbdClass) {
    case 5:
    case 6:
      type = kbdClass;
      break;
    case 1:
      type = classOneType(country, kbdSubId, kbdId);
      break;
    default:
      break;
  }
  if (!type) return DEZID_ERR_PARAMETER;
  *pKbdType = *type;
  return DEZID_OK;
}

// SPDX-License-Identifier: MIT
// DBKBDINIT: the keyboard-type code of a keyboard description on the current country.
#include <array>
#include <optional>

#include "base/atomic_ref.h"
#include "base/country_codes.h"
#include "base/export.h"
#include "filter/class_one_keyboards.h"
#include "filter/handle_table.h"
#include "filter/state_lock.h"
#include "platform/korean_layout_probe.h"

namespace roravuze {
namespace {

std::optional<uint16_t> classOneType(uint16_t country, uint16_t subId, uint16_t id) {
  for (const ClassOneRow& row : kClassOneTypes) {
    if (row.country != country) continue;
    for (size_t pair = 0; pair < std::size(kClassOnePairs); ++pair) {
      if (kClassOnePairs[pair].subId != subId || kClassOnePairs[pair].id != id) continue;
      const uint16_t type = row.types[pair];
      if (type == kClassOneNoType) return std::nullopt;
      // The Korean keyboard is type 11 when its driver is loaded with "/k3".
      if (type == kClassOneProbedType)
        return probeKoreanLayout() == 3 ? kProbedTypeK3 : kProbedTypeOtherwise;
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

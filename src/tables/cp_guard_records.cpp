// SPDX-License-Identifier: MIT
// The contents of the code-page 942 guard records.
#include "tables/cp_guard_records.h"

#include <iterator>

namespace roravuze {
namespace {

// clang-format off
constexpr GuardRecord kRecords[] = {
    // type 5, type 6, types 0/1, enabled, NLS bits, shift mask
    {0x29, 0x29, 0x1A, 1, 0x02, 0x0003},
    {0x0C, 0x0C, 0x0C, 1, 0x02, 0x0003},
    {0x2B, 0x2B, 0x7D, 1, 0x02, 0x0003},
    {0x73, 0x73, 0x73, 1, 0x00, 0x0000},
    {0x0B, 0x0B, 0x0B, 1, 0x00, 0x0003},
    {0x73, 0x73, 0x73, 0, 0x02, 0x0003},  // disabled
};
// clang-format on
static_assert(std::size(kRecords) == 6);
static_assert(std::size(kRecords) <= 8, "a record set fits in a byte");

consteval GuardLookup lookupOf(std::span<const GuardRecord> records) {
  GuardLookup lookup{records, {}};
  for (size_t i = 0; i < records.size(); ++i) {
    const GuardRecord& r = records[i];
    if (r.enabled != 1) continue;
    const auto bit = static_cast<uint8_t>(1u << i);
    lookup.recordsOfScan[0][r.scanType5] |= bit;
    lookup.recordsOfScan[1][r.scanType6] |= bit;
    lookup.recordsOfScan[2][r.scanType01] |= bit;
  }
  return lookup;
}

}  // namespace

constexpr GuardLookup cpGuardLookup = lookupOf(kRecords);

std::span<const GuardRecord> cpGuardRecords() { return kRecords; }

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// The contents of the code-page 942 guard records.
#include "tables/cp_guard_records.h"

#include <iterator>
#include <span>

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

consteval GuardLookup lookupOf(std::span<const GuardRecord> records) {
  GuardLookup lookup{};
  for (const GuardRecord& r : records) {
    const uint8_t scans[3] = {r.scanType5, r.scanType6, r.scanType01};
    for (int column = 0; column < 3; ++column) {
      for (int same = 0; same < 2; ++same)
        for (uint8_t nls = 0; nls <= 0x06; nls += 2)
          for (uint16_t shift = 0; shift <= 0x0003; ++shift)
            if (guardRecordMatches(r, same == 1, nls, shift))
              lookup.discards[column][scans[column]] |= uint32_t{1}
                                                        << guardCase(same == 1, nls, shift);
    }
  }
  return lookup;
}
}  // namespace

constexpr GuardLookup cpGuardLookup = lookupOf(kRecords);

std::span<const GuardRecord> cpGuardRecords() { return kRecords; }

}  // namespace roravuze

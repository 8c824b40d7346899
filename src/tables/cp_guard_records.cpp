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

}  // namespace

std::span<const GuardRecord> cpGuardRecords() { return kRecords; }

}  // namespace roravuze

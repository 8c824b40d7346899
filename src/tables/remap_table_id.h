// SPDX-License-Identifier: MIT
// Identifiers of the layout remap tables, as a handle entry stores them.
#pragma once

#include <cstdint>

namespace roravuze {

// A handle entry names its remap tables by identifier rather than by pointer,
// so that the entry means the same in every process sharing the state.
enum class RemapTableId : uint8_t { kNone = 0, kRJ1, kRJ2, kRK1, kRK2, kRT1, kRT2, kRT3 };

}  // namespace roravuze

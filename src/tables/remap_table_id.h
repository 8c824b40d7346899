// SPDX-License-Identifier: MIT
// Identifiers of the layout remap tables, as a handle entry stores them.
#pragma once

#include <cstdint>

namespace roravuze {

// A handle entry names its remap tables by identifier rather than by pointer,
// so that the entry means the same in every process sharing the state.
enum class RemapTableId : uint8_t { None = 0, RJ1, RJ2, RK1, RK2, RT1, RT2, RT3 };

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// A handle's entry in the handle table: whose it is, its settings, and what
// its keystrokes left for the next one.
#pragma once

#include <cstdint>

#include "base/atomic_ref.h"
#include "roravuze.h"
#include "translate/handle_state.h"

namespace roravuze {

// The handle value that marks a free entry; no caller's handle has it.
inline constexpr uint16_t FREE_HANDLE = DEZID_FREE_HANDLE;

struct alignas(64) HandleEntry {
  uint16_t handle;       // FREE_HANDLE marks a free entry
  uint16_t srcMapCount;  // the sizes of the bound remap tables
  uint16_t dstMapCount;
  uint16_t reserved;
  HandleSettings settings;
  uint64_t keyWord;  // a KeyState

  // The key state, read in one load.
  KeyState keys() const {
    return KeyState(atomicRef(const_cast<uint64_t&>(keyWord)).load(std::memory_order_acquire));
  }
};

// One cache line an entry: a keystroke reads one.
static_assert(sizeof(HandleEntry) == 64);

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// The floor of a keystroke filter: find a handle in a 100-entry table and
// copy the 12-byte record in and out, nothing else.
#pragma once

#include <cstdint>

#include "roravuze.h"

namespace roravuze::bench {

// Fills the floor's table; the handle goes into its first entry, so that the
// search finds it at once.
void floorOpen(uint16_t handle);

// Finds the handle by linear search and copies the record into its entry
// and back. DEZID_OK, or DEZID_ERR_HANDLE for an unknown handle. Never
// inlined, so that a call costs what a library call costs.
uint16_t floorTranslate(uint16_t handle, KeyRecord* key);

}  // namespace roravuze::bench

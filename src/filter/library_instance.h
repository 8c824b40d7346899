// SPDX-License-Identifier: MIT
// What the library knows of the instance it attached: the layout version
// its shared instances carry, and why the state is private when the
// settings asked for a shared one.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace roravuze {

struct LibraryState;

// The version of LibraryState's layout, in every shared instance's name and
// header.
uint32_t libraryStateLayout();

// kShared when the state is shared, kPrivateBySetting when the settings ask
// for a private one; else why the shared instance they name could not be
// had.
host::SharedMemoryStatus instanceStatus();

// True for a shared instance, false for the process's own state.
bool isSharedState(const LibraryState* state);

}  // namespace roravuze

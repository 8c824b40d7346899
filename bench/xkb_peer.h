// SPDX-License-Identifier: MIT
// A peer for the benchmarks: libxkbcommon with a Japanese keymap, typing the
// same keystroke records as the library, so that both are measured in one run.
#pragma once

#include <cstdint>
#include <string>

#include "roravuze.h"

namespace roravuze::bench {

inline constexpr const char* kXkbPeerPath = "xkbcommon-mixed";

// Compiles the keymap (rules evdev, model pc105, layout jp), types one pass of
// the Japanese typing stream on a state of its own and checks the keysyms it
// gives, then makes the fresh state that xkbPeerType works on. Returns an
// empty string, or what is wrong.
std::string xkbPeerOpen();

// One keystroke record, as a keyboard layer that uses libxkbcommon handles a
// key event: the keysym of the key in the current state, then the state
// updated by the press or release. The handle is not used; it is there so
// that the peer runs in the library's own keystroke loops. Returns the low 16
// bits of the keysym, for the loop to sum. Never inlined, like a library call.
uint16_t xkbPeerType(uint16_t handle, KeyRecord* key);

}  // namespace roravuze::bench

// SPDX-License-Identifier: MIT
// The function codes that name the job of a special key on any keyboard.
#pragma once

#include <cstdint>

namespace roravuze {

// Japan uses 1-12, Taiwan 1, 4, 6-12 and 51-53, Korea 1, 4, 6, 7, 8, 10, 11
// and 41-44; what each code does is up to the stage that reads it.
using KeyFunction = uint8_t;

inline constexpr KeyFunction FN_NONE = 0;  // an ordinary key, or one the group does not list
// Caps Lock: the one function a cross-layout handle carries over, by retyping
// the key as the destination keyboard's key for it.
inline constexpr KeyFunction FN_CAPS_LOCK = 4;
inline constexpr KeyFunction FN_BLOCKED = 33;  // a combination with no function on the keyboard

}  // namespace roravuze

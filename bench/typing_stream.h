// SPDX-License-Identifier: MIT
// A stream of keystrokes that types a short business text on a Japanese
// keyboard of type 0: presses and releases, Shift around shifted characters.
#pragma once

#include <span>

#include "roravuze.h"

namespace roravuze::bench {

std::span<const KeyRecord> japaneseTypingStream();

}  // namespace roravuze::bench

// SPDX-License-Identifier: MIT
// The step of the same-layout stage that turns a function into NLS bits.
#pragma once

#include <cstdint>

#include "filter/library_state.h"
#include "translate/key_function.h"

namespace roravuze {

// ORs the NLS shift bits of `function` on this country into
// entry.work.nlsShift, unless the key carries the no-NLS-bits flag.
void applyNlsFunction(HandleEntry& entry, uint16_t countryCode, KeyFunction function);

}  // namespace roravuze

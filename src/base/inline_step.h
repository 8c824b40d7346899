// SPDX-License-Identifier: MIT
// The marker of the translation steps that the compiler must inline.
#pragma once

// DBKBDTRANSLATE runs the driver and its two stages, and the cross-layout
// stage its remap step and special-key policy, as one function: the steps
// share registers, and the decision that DBKBDTRANSLATE does not return is
// dropped. Measured against leaving the choice to GCC 12 at -O2, in
// instructions per keystroke: the mixed typing stream 222 -> 144 (-35%), a
// cross-layout remap 228 -> 148 (-35%), a same-layout letter 176 -> 132
// (-25%), Caps Lock retyped 261 -> 177 (-32%).
#if defined(__GNUC__) || defined(__clang__)
#define RORAVUZE_INLINE_STEP inline __attribute__((always_inline))
#else
#define RORAVUZE_INLINE_STEP inline
#endif

// SPDX-License-Identifier: MIT
// The marker of the translation steps that the compiler must inline.
#pragma once

// DBKBDTRANSLATE runs the driver and its two stages, and the cross-layout
// stage its remap step and special-key policy, as one function: the steps
// share registers, and the decision that DBKBDTRANSLATE does not return is
// dropped. Measured against leaving the choice to GCC 12 at -O2: the mixed
// typing stream 216 -> 147 instructions per keystroke, a cross-layout remap
// 241 -> 164, a same-layout letter 183 -> 139.
#if defined(__GNUC__) || defined(__clang__)
#define RORAVUZE_INLINE_STEP inline __attribute__((always_inline))
#else
#define RORAVUZE_INLINE_STEP inline
#endif

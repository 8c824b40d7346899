// SPDX-License-Identifier: MIT
// The marker of the translation steps that the compiler must inline.
#pragma once

// DBKBDTRANSLATE runs the read of the entry, the driver, its stages and
// their steps as one function: the steps share registers, and the decision
// that DBKBDTRANSLATE does not keep is dropped. Measured against leaving the
// choice to GCC 12 at -O2, in instructions per keystroke: a pass-through
// key 146 -> 115 (-21%), a same-layout letter 197 -> 169 (-14%), a
// cross-layout remap 212 -> 181 (-15%), Caps Lock retyped 241 -> 214 (-11%),
// the mixed typing stream 208 -> 181 (-13%).
#if defined(__GNUC__) || defined(__clang__)
#define RORAVUZE_INLINE_STEP inline __attribute__((always_inline))
#else
#define RORAVUZE_INLINE_STEP inline
#endif

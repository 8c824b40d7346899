// SPDX-License-Identifier: MIT
// The marker of the steps that the translation driver takes in line, so that
// a keystroke runs through one function without calls.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define RORAVUZE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define RORAVUZE_ALWAYS_INLINE inline
#endif

// SPDX-License-Identifier: MIT
// Marks the five calls of the C interface as the library's only exports, and
// the library's own data that the translation path reads directly.
#pragma once

#if defined(_WIN32)
// The module-definition file names the exports and their ordinals.
#define RORAVUZE_EXPORT extern "C"
#else
#define RORAVUZE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Declared so, the library's data is addressed directly rather than through
// the table of exported symbols.
#if defined(_WIN32)
#define RORAVUZE_INTERNAL
#else
#define RORAVUZE_INTERNAL __attribute__((visibility("hidden")))
#endif

// SPDX-License-Identifier: MIT
// Marks the five calls of the C interface as the library's only exports.
#pragma once

#if defined(_WIN32)
// The module-definition file names the exports and their ordinals.
#define RORAVUZE_EXPORT extern "C"
#else
#define RORAVUZE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// SPDX-License-Identifier: MIT
// The plan of a handle entry: what a translation on it does, worked out from
// the entry's settings and the country code when they change.
#pragma once

#include <cstdint>

#include "filter/handle_table.h"

namespace roravuze {

// TranslationPlan::mode: what the driver does after the guard.
inline constexpr uint8_t kPlanUntouched = 0;  // deliver the record as it came
inline constexpr uint8_t kPlanSameLayout = 1;
inline constexpr uint8_t kPlanCrossLayout = 2;
inline constexpr uint8_t kPlanStage = 0x03;    // the bits above
inline constexpr uint8_t kPlanGuarded = 0x04;  // added: the code-page guard runs first
// Added to kPlanCrossLayout: the cross-layout decisions do not describe the
// entry (its source table was bound on another country, or its remap counts
// leave out part of a bound table), so the stage searches the tables.
inline constexpr uint8_t kPlanSearchTables = 0x08;

// TranslationPlan::guardColumn when the code-page guard never discards.
inline constexpr uint8_t kNoGuard = 0xFF;

// TranslationPlan::flags.
inline constexpr uint8_t kPlanFoldCtrl = 0x01;        // fold right Ctrl into left
inline constexpr uint8_t kPlanFoldAlt = 0x02;         // fold right Alt into left
inline constexpr uint8_t kPlanType5Source = 0x04;     // drop type-5 keys without function
inline constexpr uint8_t kPlanCapsLockNoBits = 0x08;  // Caps Lock sets no NLS bits

// The plan of entry e on a system of this country. A plan made while the
// source code page is 0 is stale: the next translation resolves the code
// page and makes it again.
TranslationPlan planTranslation(const HandleEntry& e, uint16_t countryCode);

// Makes the plan of an entry whose settings or country changed.
inline void replan(HandleEntry& e, uint16_t countryCode) {
  e.plan = planTranslation(e, countryCode);
}

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// Working out the plan of a handle entry.
#include "translate/translation_plan.h"

#include "base/country_codes.h"
#include "tables/nls_function_bits.h"
#include "tables/remap_tables.h"
#include "translate/classify_key.h"
#include "translate/cp_guard.h"
#include "translate/cross_layout_decisions.h"
#include "translate/function_policy.h"

namespace roravuze {

TranslationPlan planTranslation(const HandleEntry& e, uint16_t countryCode) {
  TranslationPlan plan{};
  plan.madeFor = e.srcCodePage == 0 ? kPlanStale : countryCode;

  // Single-byte and Simplified Chinese source code pages get no keyboard
  // work. Neither does a same-layout handle in pass-through, or on a system
  // without keyboard tables: its stage leaves the record as it is.
  const uint16_t cp = e.srcCodePage;
  const bool tablesCountry =
      countryCode == kJapan || countryCode == kKorea || countryCode == kTaiwan;
  if (cp == 437 || cp == 850 || cp == 1381)
    plan.mode = kPlanUntouched;
  else if (e.sameLayout == 0)
    plan.mode = kPlanCrossLayout;
  else if (e.nlsPassThrough == 1 || !tablesCountry)
    plan.mode = kPlanUntouched;
  else
    plan.mode = kPlanSameLayout;

  switch (e.srcKbdType) {
    case 0:
    case 1:
    case 11:
      plan.flags |= kPlanFoldCtrl | kPlanFoldAlt;
      break;
    case 6:
      plan.flags |= kPlanFoldCtrl;
      break;
  }
  if (e.srcKbdType == 5) plan.flags |= kPlanType5Source;
  // On Taiwanese keyboards Caps Lock sets bits from keyboard type 0 only.
  if (countryCode == kTaiwan && e.srcKbdType != 0) plan.flags |= kPlanCapsLockNoBits;

  plan.sourceGroup = static_cast<uint8_t>(sourceGroup(countryCode, e.srcKbdType));
  plan.destinationGroup = static_cast<uint8_t>(destinationGroup(countryCode, e.dstKbdType));
  plan.sourceRemapRow = remapSourceRow(e.srcMap, countryCode == kKorea);
  plan.crossRow =
      crossRowOf({e.srcMap, countryCode == kKorea, static_cast<SpecialKeyGroupId>(plan.sourceGroup),
                  (plan.flags & kPlanType5Source) != 0});
  if (plan.mode == kPlanCrossLayout &&
      (plan.crossRow == kNoCrossRow || e.srcMapCount < remapTable(e.srcMap).size() ||
       e.dstMapCount < remapTable(e.dstMap).size()))
    plan.mode |= kPlanSearchTables;
  plan.remapPairRow = remapPairRow(e.srcMap, e.dstMap);
  plan.capsLockKey = specialKeyLookups.keyOfFunction[plan.destinationGroup][FN_CAPS_LOCK];
  plan.nlsColumn = static_cast<uint8_t>(countryCode == kKorea    ? kNlsKorea
                                        : countryCode == kTaiwan ? kNlsTaiwan
                                                                 : kNlsJapan);

  // The guard acts when armed on a destination code page of 942, and looks up
  // the key by the source keyboard's scan column.
  plan.guardColumn = kNoGuard;
  if (e.cpGuard != 0 && e.dstCodePage == kGuardedCodePage) {
    switch (e.srcKbdType) {
      case 5:
        plan.guardColumn = 0;
        break;
      case 6:
        plan.guardColumn = 1;
        break;
      case 0:
      case 1:
        plan.guardColumn = 2;
        break;
    }
  }
  if (plan.guardColumn != kNoGuard) plan.mode |= kPlanGuarded;
  return plan;
}

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// The cross-layout stage: a key typed on one keyboard type becomes the key
// that means the same on another, or is dropped.
#pragma once

#include <cstdint>

#include "base/always_inline.h"
#include "filter/handle_table.h"
#include "translate/classify_key.h"
#include "translate/cross_layout_decisions.h"
#include "translate/function_policy.h"
#include "translate/remap_key.h"
#include "translate/translation_plan.h"

namespace roravuze {

inline constexpr uint8_t kCtrlKey = 0x1D;
inline constexpr uint8_t kAltKey = 0x38;

// Turns right Ctrl (source types 0, 1, 6 and 11) and right Alt (types 0, 1
// and 11) into their left-hand keys: the secondary-key bit goes, the
// shift state shows the left key. Presses and releases alike.
RORAVUZE_ALWAYS_INLINE void foldRightModifiers(const TranslationPlan& plan, WorkingCopy& k) {
  const uint16_t flags = k.keyFlags();
  if ((flags & kSecondaryKey) == 0) return;
  const auto key = static_cast<uint8_t>(k.rawScan() & ~kReleaseBit);
  uint16_t state = k.shiftState();
  if ((plan.flags & kPlanFoldCtrl) && key == kCtrlKey) {
    state = static_cast<uint16_t>((state & ~kRightCtrl) | kCtrl | kLeftCtrl);
  } else if ((plan.flags & kPlanFoldAlt) && key == kAltKey) {
    state = static_cast<uint16_t>((state & ~kRightAlt) | kAlt | kLeftAlt);
  } else {
    return;
  }
  k.setShiftState(state);
  k.setKeyFlags(static_cast<uint16_t>(flags & ~kSecondaryKey));
}

// Different keyboard types: folds right-hand modifiers, remaps characters
// and retypes special keys; `remapped` tells whether the remap step rewrote
// the key. DEZID_OK or DEZID_DISCARD. Searches the entry's remap tables
// within its remap counts, whatever tables they are.
RORAVUZE_ALWAYS_INLINE uint16_t crossLayoutStage(const HandleEntry& entry,
                                                 const TranslationPlan& plan, WorkingCopy& work,
                                                 uint16_t& remapped) {
  foldRightModifiers(plan, work);
  if (remapKey(entry, plan, work, remapped) == DEZID_DISCARD) return DEZID_DISCARD;
  // A remapped key is an ordinary character key on the destination, its NLS
  // shift byte cleared by the remap step.
  if (remapped == 1) return DEZID_OK;
  work.setNlsShift(0);
  return applyFunctionPolicy(plan, work, classifyKey(plan, work));
}

// The decision on a key in row `row`, and at the column of its shift
// state.
RORAVUZE_ALWAYS_INLINE uint8_t crossLayoutDecision(uint8_t row, uint8_t rawScan, uint16_t keyFlags,
                                                   unsigned column) {
  // kSecondaryKey (0x80) times 2 selects the second half of the row.
  const unsigned secondaryHalf = (keyFlags & kSecondaryKey) * 2u;
  return crossLayoutDecisions.decision[row][secondaryHalf + rawScan][column];
}

// The same stage for an entry whose plan names the row of its source
// keyboard in crossLayoutDecisions, and whose remap counts cover its
// tables: one load decides what the source search and the classifier would
// (crossLayoutDecision, at the key's column), and this carries the decision
// out. A decision with kCrossMayFold goes to crossLayoutStageFolding
// instead.
RORAVUZE_ALWAYS_INLINE uint16_t applyCrossDecision(const TranslationPlan& plan, WorkingCopy& work,
                                                   uint8_t decision, unsigned column,
                                                   uint16_t& remapped) {
  if (decision != 0) [[unlikely]] {
    if (const unsigned from = decision & kCrossRemapEntry) {
      const uint64_t to = readRewrite(remapLookups.outcome[plan.remapPairRow][from][column]);
      const uint8_t action = byteOfLittle(to, offsetof(RemapOutcome, action));
      if (action == kRemapMoved) [[likely]] {
        work.rewriteKey<kNlsShiftBits>(to);
        remapped = 1;
        return DEZID_OK;
      }
      if (action == kRemapDiscard) return DEZID_DISCARD;
    }
    if (decision & (kCrossDiscard | kCrossRetypeCapsLock)) {
      work.setNlsShift(0);
      return applyFunctionVerdict(
          plan, work,
          decision & kCrossDiscard ? FunctionVerdict::Discard : FunctionVerdict::RetypeCapsLock);
    }
  }
  work.setNlsShift(0);
  return DEZID_OK;
}

// The decided stage on a key whose decision has kCrossMayFold: folds it
// when the source type folds it, and decides again.
RORAVUZE_ALWAYS_INLINE uint16_t crossLayoutStageFolding(const TranslationPlan& plan,
                                                        WorkingCopy& work, uint16_t& remapped) {
  foldRightModifiers(plan, work);
  const unsigned column = shiftColumnOf(work.shiftState());
  const auto decision = static_cast<uint8_t>(
      crossLayoutDecision(plan.crossRow, work.rawScan(), work.keyFlags(), column) & ~kCrossMayFold);
  return applyCrossDecision(plan, work, decision, column, remapped);
}

}  // namespace roravuze

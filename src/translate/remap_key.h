// SPDX-License-Identifier: MIT
// The remap step: a character that the two keyboards place on different
// keys or columns moves to where the destination keyboard has it.
#pragma once

#include <cstdint>

#include "filter/library_state.h"
#include "tables/remap_tables.h"
#include "translate/always_inline.h"
#include "translate/shift_column_lookup.h"
#include "translate/translation_plan.h"
#include "translate/working_copy.h"

namespace roravuze {

// Moves the character of a key listed in the source remap table to the
// first key and column of the destination table that delivers it, and sets
// `remapped`. DEZID_DISCARD when the source column has no counterpart or the
// destination has no such character; DEZID_OK otherwise. Only the first
// srcMapCount and dstMapCount entries of the bound tables take part; with
// kCountsBind false the plan knows that the counts cover the whole tables,
// and the step skips comparing with them.
template <bool kCountsBind>
RORAVUZE_ALWAYS_INLINE uint16_t remapKey(const HandleEntry& entry, const TranslationPlan& plan,
                                         WorkingCopy& k, uint16_t& remapped) {
  // The first source entry of the key, and whether it is released; a first
  // match beyond the count means there is none within it.
  const unsigned source = remapLookups.entryOfRaw[plan.sourceRemapRow][k.rawScan()];
  const unsigned from = source & ~kRemapReleased;
  if (from == 0) return DEZID_OK;
  if (kCountsBind && from > entry.srcMapCount) return DEZID_OK;

  // The source pair of the key's column, and the first destination entry,
  // and within it the first column, that holds its character. Every
  // destination pair takes part, a reserved one too, and the pair found is
  // copied as it stands.
  const RemapOutcome& to =
      remapLookups.outcome[plan.remapPairRow][from][shiftColumnOf(k.shiftState())];
  if (to.action == kRemapMoved) [[likely]] {
    if (kCountsBind && to.entry > entry.dstMapCount) return DEZID_DISCARD;
    k.setKey(static_cast<uint8_t>(to.scan | (source & kRemapReleased)), to.pair.charCode,
             to.pair.scanCode);
    k.applyColumnBits(to.shiftBits);
    remapped = 1;
    return DEZID_OK;
  }
  return to.action == kRemapDiscard ? DEZID_DISCARD : DEZID_OK;
}

}  // namespace roravuze

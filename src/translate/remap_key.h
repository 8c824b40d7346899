// SPDX-License-Identifier: MIT
// The remap step: a character that the two keyboards place on different
// keys or columns moves to where the destination keyboard has it.
#pragma once

#include <cstdint>

#include "base/always_inline.h"
#include "filter/handle_table.h"
#include "tables/remap_tables.h"
#include "translate/shift_column_lookup.h"
#include "translate/translation_plan.h"
#include "translate/working_copy.h"

namespace roravuze {

// Moves the character of a key listed in the source remap table to the
// first key and column of the destination table that delivers it, clears
// its NLS shift byte, and sets `remapped`. DEZID_DISCARD when the source column has no counterpart
// or the destination has no such character; DEZID_OK otherwise. Only the first srcMapCount and
// dstMapCount entries of the bound tables take part.
RORAVUZE_ALWAYS_INLINE uint16_t remapKey(const HandleEntry& entry, const TranslationPlan& plan,
                                         WorkingCopy& k, uint16_t& remapped) {
  // The first source entry of the key; a first match beyond the count means
  // there is none within it.
  const unsigned from = remapLookups.entryOfRaw[plan.sourceRemapRow][k.rawScan()];
  if (from == 0 || from > entry.srcMapCount) return DEZID_OK;

  // The source pair of the key's column, and the first destination entry,
  // and within it the first column, that holds its character. Every
  // destination pair takes part, a reserved one too, and the pair found is
  // copied as it stands.
  const uint64_t to =
      readRewrite(remapLookups.outcome[plan.remapPairRow][from][shiftColumnOf(k.shiftState())]);
  const uint8_t action = byteOfLittle(to, offsetof(RemapOutcome, action));
  if (action == kRemapMoved) [[likely]] {
    if (byteOfLittle(to, offsetof(RemapOutcome, entry)) > entry.dstMapCount) return DEZID_DISCARD;
    // A remapped key is an ordinary character on the destination: the
    // outcome's byte at nlsShift is 0, which clears it.
    k.rewriteKey<kNlsShiftBits>(to);
    remapped = 1;
    return DEZID_OK;
  }
  return action == kRemapDiscard ? DEZID_DISCARD : DEZID_OK;
}

}  // namespace roravuze

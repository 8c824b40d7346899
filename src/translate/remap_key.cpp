// SPDX-License-Identifier: MIT
// The remap step: a character that the two keyboards place on different
// keys or columns moves to where the destination keyboard has it.
#include <algorithm>

#include "tables/remap_tables.h"
#include "translate/cross_layout_steps.h"
#include "translate/key_code.h"

namespace roravuze {
namespace {

// The first `count` entries of a bound table (never more than it holds).
std::span<const RemapEntry> boundEntries(RemapTableId id, uint16_t count) {
  const std::span<const RemapEntry> table = remapTable(id);
  return table.first(std::min<size_t>(count, table.size()));
}

}  // namespace

uint16_t remapKey(HandleEntry& entry, uint16_t countryCode) {
  KeyRecord& k = entry.work;
  const uint8_t key = keyCodeOf(k.rawScan, countryCode);
  const uint8_t release = releaseBitOf(k.rawScan, countryCode);

  const std::span<const RemapEntry> source = boundEntries(entry.srcMap, entry.srcMapCount);
  const auto from =
      std::ranges::find_if(source, [key](const RemapEntry& e) { return e.scan == key; });
  if (from == source.end()) return DEZID_OK;

  const RemapPair typed = from->pairs[shiftColumn(shiftState(k))];
  if (typed.scanCode == kNotRemapped) return DEZID_OK;
  if (typed.scanCode == kNoCounterpart) return DEZID_DISCARD;

  // The first destination entry, and within it the first column, that holds
  // the same character. Every pair takes part, a reserved one too, and the
  // pair found is copied as it stands.
  for (const RemapEntry& to : boundEntries(entry.dstMap, entry.dstMapCount)) {
    for (int column = 0; column < kColumnCount; ++column) {
      const RemapPair& pair = to.pairs[column];
      if (pair.charCode != typed.charCode) continue;
      k.rawScan = static_cast<uint8_t>(to.scan | release);
      k.charCode = pair.charCode;
      k.scanCode = pair.scanCode;
      applyColumn(k, column);
      entry.remapped = 1;
      return DEZID_OK;
    }
  }
  return DEZID_DISCARD;
}

}  // namespace roravuze

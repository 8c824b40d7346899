// SPDX-License-Identifier: MIT
// The layout remap tables and the remap step's lookups.
#include "tables/remap_tables.h"

#include <iterator>

#include "tables/remap_table_data.h"

namespace roravuze {

constexpr RemapLookups remapLookups = remap_data::deriveRemapLookups();

static_assert(
    [] {
      for (const auto& row : remapLookups.outcome)
        for (const auto& entry : row)
          for (const RemapOutcome& o : entry)
            if (o.unused != 0) return false;
      return true;
    }(),
    "a remapped key gets no NLS shift bits");

std::span<const RemapEntry> remapTable(RemapTableId id) {
  const auto index = static_cast<size_t>(id);
  return index < std::size(remap_data::kTables) ? remap_data::kTables[index]
                                                : std::span<const RemapEntry>{};
}

}  // namespace roravuze

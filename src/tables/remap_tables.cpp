// SPDX-License-Identifier: MIT
// The layout remap tables and the remap step's lookups.
#include "tables/remap_tables.h"

#include <iterator>

#include "tables/remap_table_data.h"

namespace roravuze {

constexpr RemapLookups remapLookups = remap_data::deriveRemapLookups();

std::span<const RemapEntry> remapTable(RemapTableId id) {
  static_assert(std::size(remap_data::kTables) == kRemapTableCount);
  return remap_data::kTables[remapIndex(id)];
}

}  // namespace roravuze

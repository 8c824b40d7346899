// SPDX-License-Identifier: MIT
// The layout remap tables (contents to follow).
#include "tables/remap_tables.h"

namespace roravuze {

std::span<const RemapEntry> remapTable(RemapTableId) { return {}; }

}  // namespace roravuze

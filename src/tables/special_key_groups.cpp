// SPDX-License-Identifier: MIT
// The special-key groups and the lookups that answer searches in them.
#include "tables/special_key_groups.h"

#include "tables/special_key_group_data.h"

namespace roravuze {

constexpr SpecialKeyLookups specialKeyLookups = group_data::deriveSpecialKeyLookups();

}  // namespace roravuze

// SPDX-License-Identifier: MIT
// The special-key groups and the lookups that answer searches in them.
#include "tables/special_keys.h"

#include "tables/special_keys_data.h"

namespace roravuze {

constexpr SpecialKeyLookups specialKeyLookups = group_data::deriveSpecialKeyLookups();

}  // namespace roravuze

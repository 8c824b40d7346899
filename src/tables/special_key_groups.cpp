// SPDX-License-Identifier: MIT
// The special-key groups and the lookups that answer searches in them.
#include "tables/special_key_groups.h"

#include <iterator>

#include "tables/special_key_group_data.h"

namespace roravuze {

constexpr SpecialKeyLookups specialKeyLookups = group_data::deriveSpecialKeyLookups();

std::span<const SpecialKeyRecord> specialKeyGroup(SpecialKeyGroupId id) {
  const auto index = static_cast<size_t>(id);
  return index < std::size(group_data::kGroups) ? group_data::kGroups[index]
                                                : std::span<const SpecialKeyRecord>{};
}

}  // namespace roravuze

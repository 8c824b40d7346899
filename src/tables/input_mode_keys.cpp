// SPDX-License-Identifier: MIT
// The special-key groups and the lookups that answer searches in them.
#include "tables/input_mode_keys.h"

#include "tables/input_mode_key_data.h"

namespace roravuze {

constexpr InputModeKeyLookups inputModeKeyLookups = group_data::deriveInputModeKeyLookups();

}  // namespace roravuze

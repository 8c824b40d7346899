// SPDX-License-Identifier: MIT
// The settings derived for a handle from its keyboard types and code pages.
#pragma once

#include <cstdint>

#include "filter/handle_table.h"

namespace roravuze {

// Arms the code-page 942 guard: only on a Japanese system whose source code
// page is 932 and whose destination code page differs from it.
void updateCpGuard(HandleEntry& entry, uint16_t countryCode);

// Binds the remap tables of the country for both keyboard types.
void bindRemapTables(HandleEntry& entry, uint16_t countryCode);

// The source code pages a handle accepts (0: the system's).
bool isSourceCodePage(uint16_t codePage);

}  // namespace roravuze

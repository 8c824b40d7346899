// SPDX-License-Identifier: MIT
// The module's name and description, readable in the built library.
#include "roravuze.h"

namespace roravuze {

[[gnu::used]] extern const char kModuleIdentity[] = RORAVUZE_MODULE_NAME " - " RORAVUZE_DESCRIPTION;

}  // namespace roravuze

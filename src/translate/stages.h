// SPDX-License-Identifier: MIT
// The keyboard-specific stages the translation driver runs on the working
// copy of a record, with the settings of its handle entry. They are defined
// inline in their own headers, so that a keystroke runs through one function
// without calls; the driver keeps the working copy in a local variable and
// writes it into the entry and back to the caller.
#pragma once

#include "translate/cp_guard.h"            // cpGuardCheck
#include "translate/cross_layout_stage.h"  // crossLayoutStage
#include "translate/same_layout_stage.h"   // sameLayoutStage

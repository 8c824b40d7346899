// SPDX-License-Identifier: MIT
// The keyboard-specific stages the translation driver runs on the working
// copy of a record (translate/working_copy.h), with the settings and plan of
// its handle entry. They are defined inline in their own headers, so that a
// keystroke runs through one function without calls.
#pragma once

#include "translate/cp_guard.h"            // cpGuardCheck
#include "translate/cross_layout_stage.h"  // crossLayoutStage
#include "translate/same_layout_stage.h"   // sameLayoutStage

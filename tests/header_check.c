/* SPDX-License-Identifier: MIT */
/* Every name of the public header used once, compiled as C and as C++ with
 * every warning an error; the version macros are the project's version. */
#include "roravuze.h"

#if RORAVUZE_VERSION_MAJOR != EXPECTED_VERSION_MAJOR || \
    RORAVUZE_VERSION_MINOR != EXPECTED_VERSION_MINOR || \
    RORAVUZE_VERSION_PATCH != EXPECTED_VERSION_PATCH
#error "the version macros of roravuze.h are not the project's version"
#endif

/* The named bits are those of the record's layout. */
static int bitsAsDocumented(void) {
  KeyRecord key = RORAVUZE_KEY_RECORD_INIT;
  KeyRecordSetShiftState(&key, RORAVUZE_SHIFT_LEFT_SHIFT | RORAVUZE_SHIFT_RIGHT_SHIFT |
                                   RORAVUZE_SHIFT_CTRL | RORAVUZE_SHIFT_ALT |
                                   RORAVUZE_SHIFT_LEFT_CTRL | RORAVUZE_SHIFT_LEFT_ALT |
                                   RORAVUZE_SHIFT_RIGHT_CTRL | RORAVUZE_SHIFT_RIGHT_ALT);
  KeyRecordSetKeyFlags(&key, RORAVUZE_KEY_TYPE_MASK | RORAVUZE_KEY_NO_NLS | RORAVUZE_KEY_SECONDARY |
                                 RORAVUZE_KEY_DISCARD);
  return key.shiftState[0] == 0x0F && key.shiftState[1] == 0x0F && key.keyFlags[0] == 0xFF &&
         key.keyFlags[1] == 0x01 && (RORAVUZE_SHIFT_LOCKS & 0x0F0Fu) == 0;
}

int main(void) {
  uint16_t type = 0;
  KeyRecord key = RORAVUZE_KEY_RECORD_INIT;
  if (!bitsAsDocumented()) return 1;
  if (DBKBDINIT(5, 0, 0, &type) != DEZID_OK) return 1;
  if (DBKBDOPEN(1, 5, 5, 437, 437) != DEZID_OK) return 1;
  if (DBKBDNOTIFY(1, 1, 437) != DEZID_OK) return 1;
  if (DBKBDTRANSLATE(1, &key) != DEZID_OK) return 1;
  if (DBKBDCLOSE(1) != DEZID_OK) return 1;
  return 0;
}

/* SPDX-License-Identifier: MIT */
/* A controller built against an installed roravuze: Shift with Caps Lock from
 * a Japanese keyboard of type 0 to one of type 5. */
#include <roravuze.h>
#include <stdio.h>

int main(void) {
  KeyRecord key = RORAVUZE_KEY_RECORD_INIT;
  uint16_t rc = DBKBDOPEN(1, 5, 0, 932, 932);
  if (rc != DEZID_LAYOUTS_DIFFER) {
    fprintf(stderr, "DBKBDOPEN gave 0x%04x\n", rc);
    return 1;
  }
  key.rawScan = 0x3A;
  key.scanCode = 0x3A;
  KeyRecordSetShiftState(&key, RORAVUZE_SHIFT_LEFT_SHIFT);
  rc = DBKBDTRANSLATE(1, &key);
  if (rc != DEZID_OK || key.charCode != 0x80 || KeyRecordShiftState(&key) != 0x0208) {
    fprintf(stderr, "DBKBDTRANSLATE gave 0x%04x, char 0x%02x, shift 0x%04x\n", rc, key.charCode,
            KeyRecordShiftState(&key));
    return 1;
  }
  if (DBKBDCLOSE(1) != DEZID_OK) return 1;
  printf("%s: ok\n", RORAVUZE_MODULE_NAME);
  return 0;
}

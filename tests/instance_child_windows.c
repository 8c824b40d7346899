/* SPDX-License-Identifier: MIT */
/* The second process of the shared-instance tests: opens the handle given
   as its argument through RORAVUZE.DLL, in the instance RORAVUZE_INSTANCE
   names, reports 'y' or 'n' on stdout and exits when its stdin gives a byte
   or ends. */
#include <stdio.h>
#include <stdlib.h>

#include "roravuze.h"

int main(int argc, char **argv) {
  uint16_t handle;
  if (argc != 2) return 2;
  handle = (uint16_t)strtoul(argv[1], NULL, 10);
  putchar(DBKBDOPEN(handle, 0, 0, 932, 932) == DEZID_OK ? 'y' : 'n');
  fflush(stdout);
  (void)getchar();
  return 0;
}

// SPDX-License-Identifier: MIT
// The floor: a 100-entry table searched from its start, and the record copies.
#include "floor.h"

#include <cstring>

namespace roravuze::bench {
namespace {

struct FloorEntry {
  uint16_t handle;
  KeyRecord work;
};
FloorEntry g_table[100];

}  // namespace

void floorOpen(uint16_t handle) {
  for (FloorEntry& e : g_table) e = FloorEntry{0xFFFF, {}};
  g_table[0].handle = handle;
}

__attribute__((noinline)) uint16_t floorTranslate(uint16_t handle, KeyRecord* key) {
  for (FloorEntry& e : g_table) {
    if (e.handle != handle) continue;
    std::memcpy(&e.work, key, sizeof e.work);
    std::memcpy(key, &e.work, sizeof e.work);
    return DEZID_OK;
  }
  return DEZID_ERR_HANDLE;
}

}  // namespace roravuze::bench

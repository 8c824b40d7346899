// SPDX-License-Identifier: MIT
// DBKBDOPEN, DBKBDCLOSE and DBKBDNOTIFY, and the settings they derive.
#include "base/export.h"
#include "filter/handle_table.h"
#include "filter/open_arguments.h"
#include "filter/state_lock.h"
#include "tables/keyboard_type_rules.h"
#include "tables/remap_tables.h"
#include "translate/cp_guard.h"

namespace roravuze {
namespace {

// Binds the remap tables of the country for both keyboard types, whole.
void bindRemapTables(HandleEntry& e, uint16_t countryCode) {
  e.srcMap = keyboardTypeRules(countryCode, e.srcKbdType).remapTable;
  e.dstMap = keyboardTypeRules(countryCode, e.dstKbdType).remapTable;
  e.srcMapCount = static_cast<uint16_t>(remapTable(e.srcMap).size());
  e.dstMapCount = static_cast<uint16_t>(remapTable(e.dstMap).size());
}

}  // namespace
}  // namespace roravuze

using namespace roravuze;

RORAVUZE_EXPORT uint16_t DBKBDOPEN(uint16_t handle, uint16_t dstKbdType, uint16_t srcKbdType,
                                   uint16_t srcCodePage, uint16_t dstCodePage) {
  LibraryState& s = initialisedLibraryState();
  // 0xFFFF marks free entries and cannot name a handle.
  if (handle == FREE_HANDLE || !isDestinationKbdType(dstKbdType) || !isSourceKbdType(srcKbdType) ||
      !isDestinationCodePage(dstCodePage) || !isSourceCodePage(srcCodePage))
    return DEZID_ERR_PARAMETER;

  const StateLock lock(s);
  if (!lock.taken()) return DEZID_ERR_NO_SLOT;
  HandleEntry* open = findHandle(s, handle);
  HandleEntry* e = open != nullptr ? open : allocEntry(s);
  if (e == nullptr) return DEZID_ERR_NO_SLOT;
  // The entry as the call leaves it, made aside and then written in one go.
  HandleEntry after = *e;
  after.handle = handle;
  after.dstKbdType = dstKbdType;
  after.srcKbdType = srcKbdType;
  after.srcCodePage = srcCodePage;
  after.dstCodePage = dstCodePage;
  after.nlsPassThrough = 0;
  after.swallowPending = 0;
  updateCpGuard(after, s.countryCode);
  bindRemapTables(after, s.countryCode);
  after.sameLayout = srcKbdType == dstKbdType ? 1 : 0;
  if (open != nullptr)
    changeEntry(s, *e, after);
  else
    claimEntry(s, *e, after, handle);
  return after.sameLayout ? DEZID_OK : DEZID_LAYOUTS_DIFFER;
}

RORAVUZE_EXPORT uint16_t DBKBDCLOSE(uint16_t handle) {
  LibraryState& s = initialisedLibraryState();
  const StateLock lock(s);
  HandleEntry* e = findHandle(s, handle);
  if (!lock.taken() || e == nullptr) return DEZID_ERR_HANDLE;
  releaseEntry(s, *e);
  return DEZID_OK;
}

RORAVUZE_EXPORT uint16_t DBKBDNOTIFY(uint16_t handle, uint16_t passThrough, uint16_t srcCodePage) {
  LibraryState& s = initialisedLibraryState();
  const StateLock lock(s);
  HandleEntry* e = findHandle(s, handle);
  if (!lock.taken() || e == nullptr) return DEZID_ERR_HANDLE;
  if (passThrough > 1 || !isSourceCodePage(srcCodePage)) return DEZID_ERR_PARAMETER;
  HandleEntry after = *e;
  after.nlsPassThrough = passThrough;
  after.srcCodePage = srcCodePage;
  updateCpGuard(after, s.countryCode);
  changeEntry(s, *e, after);
  return DEZID_OK;
}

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
  HandleSettings& s = e.settings;
  s.srcMap = keyboardTypeRules(countryCode, s.srcKbdType).remapTable;
  s.dstMap = keyboardTypeRules(countryCode, s.dstKbdType).remapTable;
  e.srcMapCount = static_cast<uint16_t>(remapTable(s.srcMap).size());
  e.dstMapCount = static_cast<uint16_t>(remapTable(s.dstMap).size());
}

// The key state of a source code page: the guard armed or not, as the
// country and the destination code page say.
KeyState withSourceCodePage(KeyState keys, uint16_t countryCode, uint16_t srcCodePage,
                            uint16_t dstCodePage) {
  keys.setSrcCodePage(srcCodePage);
  keys.set(KeyState::kCpGuard, armsCpGuard(countryCode, srcCodePage, dstCodePage));
  return keys;
}

}  // namespace
}  // namespace roravuze

using namespace roravuze;

RORAVUZE_EXPORT uint16_t DBKBDOPEN(uint16_t handle, uint16_t dstKbdType, uint16_t srcKbdType,
                                   uint16_t srcCodePage, uint16_t dstCodePage) {
  LibraryState& s = initializedLibraryState();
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
  HandleSettings& settings = after.settings;
  settings.dstKbdType = static_cast<uint8_t>(dstKbdType);
  settings.srcKbdType = static_cast<uint8_t>(srcKbdType);
  settings.dstCodePage = dstCodePage;
  settings.nlsPassThrough = 0;
  settings.sameLayout = srcKbdType == dstKbdType ? 1 : 0;
  bindRemapTables(after, s.countryCode);
  after.keyWord = withSourceCodePage(KeyState{}, s.countryCode, srcCodePage, dstCodePage).word();
  if (open != nullptr)
    changeEntry(s, *e, after, EntryChange::kReopen);
  else
    claimEntry(s, *e, after, handle);
  return settings.sameLayout ? DEZID_OK : DEZID_LAYOUTS_DIFFER;
}

RORAVUZE_EXPORT uint16_t DBKBDCLOSE(uint16_t handle) {
  LibraryState& s = initializedLibraryState();
  const StateLock lock(s);
  HandleEntry* e = findHandle(s, handle);
  if (!lock.taken() || e == nullptr) return DEZID_ERR_HANDLE;
  releaseEntry(s, *e);
  return DEZID_OK;
}

RORAVUZE_EXPORT uint16_t DBKBDNOTIFY(uint16_t handle, uint16_t passThrough, uint16_t srcCodePage) {
  LibraryState& s = initializedLibraryState();
  const StateLock lock(s);
  HandleEntry* e = findHandle(s, handle);
  if (!lock.taken() || e == nullptr) return DEZID_ERR_HANDLE;
  if (passThrough > 1 || !isSourceCodePage(srcCodePage)) return DEZID_ERR_PARAMETER;
  HandleEntry after = *e;
  after.settings.nlsPassThrough = static_cast<uint8_t>(passThrough);
  after.keyWord =
      withSourceCodePage(after.keys(), s.countryCode, srcCodePage, after.settings.dstCodePage)
          .word();
  changeEntry(s, *e, after, EntryChange::kNotify);
  return DEZID_OK;
}

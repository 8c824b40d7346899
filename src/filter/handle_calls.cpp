// SPDX-License-Identifier: MIT
// DBKBDOPEN, DBKBDCLOSE and DBKBDNOTIFY, and the settings they derive.
#include "base/export.h"
#include "filter/handle_settings.h"
#include "filter/handle_table.h"
#include "tables/remap_tables.h"
#include "translate/translation_plan.h"

namespace roravuze {
namespace {

bool isDestinationKbdType(uint16_t t) {
  return t == 0 || t == 1 || t == 5 || t == 6 || t == 10 || t == 11 || t == 16;
}
bool isSourceKbdType(uint16_t t) {
  return t == 0 || t == 1 || t == 5 || t == 6 || t == 10 || t == 11;
}
bool isDestinationCodePage(uint16_t cp) {
  return cp == 437 || cp == 850 || cp == 932 || cp == 942 || cp == 949 || cp == 950 || cp == 1381;
}

}  // namespace

bool isSourceCodePage(uint16_t cp) { return cp == 0 || isDestinationCodePage(cp); }

void updateCpGuard(HandleEntry& e, uint16_t countryCode) {
  // A Japanese source of 949, 950 or 1381 gets no guard either, so the flag
  // never keeps a value from an earlier handle of the same entry.
  e.cpGuard = (countryCode == 81 && e.srcCodePage == 932 && e.dstCodePage != e.srcCodePage) ? 1 : 0;
}

void bindRemapTables(HandleEntry& e, uint16_t countryCode) {
  e.srcMap = remapTableFor(countryCode, e.srcKbdType);
  e.dstMap = remapTableFor(countryCode, e.dstKbdType);
  e.srcMapCount = static_cast<uint16_t>(remapTable(e.srcMap).size());
  e.dstMapCount = static_cast<uint16_t>(remapTable(e.dstMap).size());
}

}  // namespace roravuze

using namespace roravuze;

RORAVUZE_EXPORT uint16_t DBKBDOPEN(uint16_t handle, uint16_t dstKbdType, uint16_t srcKbdType,
                                   uint16_t srcCodePage, uint16_t dstCodePage) {
  LibraryState& s = libraryState();
  initFilterIfNeeded(s);
  // 0xFFFF marks free entries and cannot name a handle.
  if (handle == FREE_HANDLE || !isDestinationKbdType(dstKbdType) || !isSourceKbdType(srcKbdType) ||
      !isDestinationCodePage(dstCodePage) || !isSourceCodePage(srcCodePage))
    return DEZID_ERR_PARAMETER;

  HandleEntry* e = findHandle(s, handle);
  if (e == nullptr) {
    e = allocEntry(s);
    if (e == nullptr) return DEZID_ERR_NO_SLOT;
    claimEntry(s, *e, handle);
  }
  e->dstKbdType = dstKbdType;
  e->srcKbdType = srcKbdType;
  e->srcCodePage = srcCodePage;
  e->dstCodePage = dstCodePage;
  e->nlsPassThrough = 0;
  e->swallowPending = 0;
  updateCpGuard(*e, s.countryCode);
  bindRemapTables(*e, s.countryCode);
  e->sameLayout = srcKbdType == dstKbdType ? 1 : 0;
  replan(*e, s.countryCode);
  return e->sameLayout ? DEZID_OK : DEZID_LAYOUTS_DIFFER;
}

RORAVUZE_EXPORT uint16_t DBKBDCLOSE(uint16_t handle) {
  LibraryState& s = libraryState();
  initFilterIfNeeded(s);
  HandleEntry* e = findHandle(s, handle);
  if (e == nullptr) return DEZID_ERR_HANDLE;
  releaseEntry(s, *e);
  return DEZID_OK;
}

RORAVUZE_EXPORT uint16_t DBKBDNOTIFY(uint16_t handle, uint16_t passThrough, uint16_t srcCodePage) {
  LibraryState& s = libraryState();
  initFilterIfNeeded(s);
  HandleEntry* e = findHandle(s, handle);
  if (e == nullptr) return DEZID_ERR_HANDLE;
  if (passThrough > 1 || !isSourceCodePage(srcCodePage)) return DEZID_ERR_PARAMETER;
  e->nlsPassThrough = passThrough;
  e->srcCodePage = srcCodePage;
  updateCpGuard(*e, s.countryCode);
  replan(*e, s.countryCode);
  return DEZID_OK;
}

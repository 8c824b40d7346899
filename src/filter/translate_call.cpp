// SPDX-License-Identifier: MIT
// DBKBDTRANSLATE: a keystroke on the handle's entry.
#include "base/export.h"
#include "filter/explained_translate.h"
#include "filter/handle_table.h"
#include "translate/translate_driver.h"

namespace roravuze {
namespace {

// The entry's values that a keystroke reads, and back.
RORAVUZE_INLINE_STEP HandleState stateOf(const HandleEntry& e) {
  return {e.srcKbdType,   e.dstKbdType,          e.dstCodePage,         e.srcMap,
          e.dstMap,       e.sameLayout == 1,     e.nlsPassThrough == 1, e.srcCodePage,
          e.cpGuard == 1, e.swallowPending == 1, e.swallowScan,         e.remapped == 1};
}

RORAVUZE_INLINE_STEP void keep(HandleEntry& e, const HandleState& h, const KeyRecord& work) {
  e.srcCodePage = h.srcCodePage;
  e.cpGuard = h.cpGuard ? 1 : 0;
  e.swallowPending = h.swallowPending ? 1 : 0;
  e.swallowScan = h.swallowScan;
  e.remapped = h.remapped ? 1 : 0;
  e.work = work;
}

// One translation for both calls: they differ only in what `why` keeps.
template <typename Why>
RORAVUZE_INLINE_STEP uint16_t translateOnHandle(uint16_t handle, KeyRecord* pKey, Why& why) {
  LibraryState& s = initializedLibraryState();
  HandleEntry* e = findHandle(s, handle);
  if (e == nullptr) return DEZID_ERR_HANDLE;
  if (pKey == nullptr) return DEZID_ERR_PARAMETER;
  HandleState h = stateOf(*e);
  const uint16_t r = translateKey(h, s.countryCode, *pKey, why);
  keep(*e, h, *pKey);
  return r;
}

}  // namespace

uint16_t translateExplained(uint16_t handle, KeyRecord* pKey, Decision* why) {
  Decision unused;
  Decision& decision = why != nullptr ? *why : unused;
  decision = Decision{};
  return translateOnHandle(handle, pKey, decision);
}

}  // namespace roravuze

RORAVUZE_EXPORT uint16_t DBKBDTRANSLATE(uint16_t handle, KeyRecord* pKey) {
  roravuze::NoDecision unrecorded;
  return roravuze::translateOnHandle(handle, pKey, unrecorded);
}

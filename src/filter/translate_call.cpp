// SPDX-License-Identifier: MIT
// DBKBDTRANSLATE: a keystroke on the handle's entry.
#include "base/export.h"
#include "filter/explained_translate.h"
#include "filter/handle_table.h"
#include "translate/translate_driver.h"

namespace roravuze {

uint16_t translateExplained(uint16_t handle, KeyRecord* pKey, Decision* why) {
  Decision unused;
  Decision& decision = why != nullptr ? *why : unused;
  decision = Decision{};
  LibraryState& s = initialisedLibraryState();
  HandleEntry* e = findHandle(s, handle);
  if (e == nullptr) return DEZID_ERR_HANDLE;
  if (pKey == nullptr) return DEZID_ERR_PARAMETER;
  return translateKey(*e, s.countryCode, *pKey, decision);
}

}  // namespace roravuze

RORAVUZE_EXPORT uint16_t DBKBDTRANSLATE(uint16_t handle, KeyRecord* pKey) {
  using namespace roravuze;
  LibraryState& s = initialisedLibraryState();
  HandleEntry* e = findHandle(s, handle);
  if (e == nullptr) return DEZID_ERR_HANDLE;
  if (pKey == nullptr) return DEZID_ERR_PARAMETER;
  // The decision is not wanted here: the compiler drops what only it reads.
  Decision unused;
  return translateKey(*e, s.countryCode, *pKey, unused);
}

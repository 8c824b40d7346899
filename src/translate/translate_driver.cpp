// SPDX-License-Identifier: MIT
// DBKBDTRANSLATE: the order of the work done on one keystroke.
#include <cstring>

#include "filter/export.h"
#include "filter/handle_settings.h"
#include "filter/library_state.h"
#include "filter/result_codes.h"
#include "platform/os2_services.h"
#include "translate/source_code_page.h"
#include "translate/stages.h"

namespace roravuze {

uint16_t resolveSourceCodePage() {
  uint16_t list[10] = {};
  uint16_t length = 0;
  os2::DosGetCp(sizeof list, list, &length);
  // Entry 1 is the first code page prepared for the system; without it the
  // handle works as a single-byte one.
  if (length < 2 * sizeof list[0]) return 437;
  switch (list[1]) {
    case 932:
    case 942:
      return 932;
    case 949:
      return 949;
    case 950:
      return 950;
    case 1381:
      return 1381;
    default:
      return 437;
  }
}

}  // namespace roravuze

using namespace roravuze;

RORAVUZE_EXPORT uint16_t DBKBDTRANSLATE(uint16_t handle, KeyRecord* pKey) {
  LibraryState& s = libraryState();
  initFilterIfNeeded(s);
  HandleEntry* found = findHandle(s, handle);
  if (found == nullptr) return DEZID_ERR_HANDLE;
  if (pKey == nullptr) return DEZID_ERR_PARAMETER;
  HandleEntry& e = *found;

  // The release (or repeat) of the key discarded just before goes with it.
  if (e.swallowPending) {
    e.swallowPending = 0;
    if ((pKey->rawScan & 0x7F) == e.swallowScan) return DEZID_DISCARD;
  }
  if (e.srcCodePage == 0) [[unlikely]] {
    e.srcCodePage = resolveSourceCodePage();
    updateCpGuard(e, s.countryCode);
  }
  std::memcpy(&e.work, pKey, sizeof e.work);
  e.remapped = 0;

  // Key-type filter: these discards leave the record as it came and do not
  // swallow the release.
  const uint16_t flags = keyFlags(e.work);
  const uint16_t keyType = flags & kKeyTypeMask;
  if (flags & kDiscardKey) return DEZID_DISCARD;
  if (keyType == 0x30 || keyType == 0x32 || keyType == 0x33) {
    e.swallowPending = 0;
    return DEZID_DISCARD;
  }
  if (keyType == 0x02 && e.sameLayout == 0 && (e.work.status & 0x02) == 0) return DEZID_DISCARD;

  if (cpGuardCheck(e) == DEZID_DISCARD) {
    e.swallowPending = 1;
    e.swallowScan = pKey->rawScan;
    return DEZID_DISCARD;
  }
  if (e.srcCodePage == 437 || e.srcCodePage == 850 || e.srcCodePage == 1381) return DEZID_OK;

  const uint16_t r =
      e.sameLayout ? sameLayoutStage(e, s.countryCode) : crossLayoutStage(e, s.countryCode);
  if (r == DEZID_DISCARD) {
    e.swallowPending = 1;
    e.swallowScan = pKey->rawScan;
  } else {
    e.swallowPending = 0;
  }
  std::memcpy(pKey, &e.work, sizeof e.work);
  return r;
}

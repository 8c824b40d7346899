// SPDX-License-Identifier: MIT
// DBKBDTRANSLATE: the order of the work done on one keystroke.
#include <cstring>

#include "filter/export.h"
#include "filter/handle_settings.h"
#include "filter/library_state.h"
#include "filter/result_codes.h"
#include "platform/os2_services.h"
#include "translate/always_inline.h"
#include "translate/source_code_page.h"
#include "translate/stages.h"
#include "translate/translation_plan.h"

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

namespace {

// Key types that the key-type filter looks at: 0x02, 0x30, 0x32 and 0x33.
constexpr uint64_t kFilteredKeyTypes =
    (uint64_t{1} << 0x02) | (uint64_t{1} << 0x30) | (uint64_t{1} << 0x32) | (uint64_t{1} << 0x33);

// The key-type filter for a key flagged for discarding or of a filtered
// type: DEZID_DISCARD, or 0 when the key goes on. These discards leave the
// record as it came and do not swallow the release.
uint16_t filterKeyType(HandleEntry& e, const KeyRecord& work) {
  const uint16_t flags = keyFlags(work);
  const uint16_t keyType = flags & kKeyTypeMask;
  if (flags & kDiscardKey) return DEZID_DISCARD;
  if (keyType == 0x30 || keyType == 0x32 || keyType == 0x33) {
    e.swallowPending = 0;
    return DEZID_DISCARD;
  }
  if (keyType == 0x02 && e.sameLayout == 0 && (work.status & 0x02) == 0) return DEZID_DISCARD;
  return 0;
}

// Arms the swallow with the key's rawScan as received when the stage
// discarded it; otherwise the swallow stays off: the swallow check cleared it.
RORAVUZE_ALWAYS_INLINE uint16_t armSwallowOnDiscard(HandleEntry& e, uint16_t r, uint8_t received) {
  if (r == DEZID_DISCARD) {
    e.swallowPending = 1;
    e.swallowScan = received;
  }
  return r;
}

// The cross-layout stage on the copy in the entry, with its swallow.
template <bool kCountsBind>
RORAVUZE_ALWAYS_INLINE uint16_t translateCrossLayout(HandleEntry& e, KeyRecord* __restrict pKey) {
  WorkingCopy work(e.work, pKey);
  uint16_t remapped = 0;
  const uint16_t r = crossLayoutStage<kCountsBind>(e, e.plan, work, remapped);
  e.remapped = remapped;
  // The stage changes rawScan only for a key it delivers, so a discarded
  // key still holds it as received.
  return armSwallowOnDiscard(e, r, e.work.rawScan);
}

// The same for an entry whose remap counts leave out part of a table: kept
// out of line, off the way of every other keystroke.
__attribute__((noinline)) uint16_t translateCrossLayoutCounted(HandleEntry& e,
                                                               KeyRecord* __restrict pKey) {
  return translateCrossLayout<true>(e, pKey);
}

// A translation after the key-type filter let the key on: the guard, and
// the stage the plan names. Every way out sets e.remapped, which only the
// cross-layout stage makes 1. The stages change the working copy and the
// caller's record together (translate/working_copy.h), which stands for the
// copy back at the end.
RORAVUZE_ALWAYS_INLINE uint16_t translateFiltered(HandleEntry& e, KeyRecord* __restrict pKey) {
  const TranslationPlan& plan = e.plan;
  // A key the guard discards arms the swallow with its rawScan as received,
  // read again from the caller's record, which the call has not written yet.
  uint8_t mode = plan.mode;
  if (mode & (kPlanGuarded | kPlanCountsBind)) [[unlikely]] {
    if ((mode & kPlanGuarded) && cpGuardCheck(e, plan, e.work) == DEZID_DISCARD) {
      e.remapped = 0;
      e.swallowPending = 1;
      e.swallowScan = pKey->rawScan;
      return DEZID_DISCARD;
    }
    if (mode & kPlanCountsBind) return translateCrossLayoutCounted(e, pKey);
    mode &= kPlanStage;
  }

  switch (mode) {
    case kPlanSameLayout: {
      e.remapped = 0;
      WorkingCopy work(e.work, pKey);
      const uint16_t r = sameLayoutStage(plan, work);
      // The stage keeps rawScan.
      return armSwallowOnDiscard(e, r, e.work.rawScan);
    }
    case kPlanCrossLayout:
      return translateCrossLayout<false>(e, pKey);
    default:
      // No keyboard work for this code page or handle: the record goes back
      // as it came.
      e.remapped = 0;
      return DEZID_OK;
  }
}

// A translation of a key that is flagged for discarding or of a type that
// the key-type filter looks at: kept out of line, so that the usual
// keystroke makes no call.
__attribute__((noinline)) uint16_t translateTypeFiltered(HandleEntry& e,
                                                         KeyRecord* __restrict pKey) {
  if (filterKeyType(e, e.work) == DEZID_DISCARD) {
    e.remapped = 0;
    return DEZID_DISCARD;
  }
  return translateFiltered(e, pKey);
}

// A translation from the copy into the entry on.
RORAVUZE_ALWAYS_INLINE uint16_t translateCopy(HandleEntry& e, KeyRecord* __restrict pKey) {
  std::memcpy(&e.work, pKey, sizeof e.work);
  // Bit 0 of the two shifts: the discard flag, and the key type's bit in the
  // set of filtered types; one test for both.
  static_assert(kDiscardKey == 1u << 8);
  const uint16_t flags = keyFlags(e.work);
  if (((flags >> 8) | (kFilteredKeyTypes >> (flags & kKeyTypeMask))) & 1) [[unlikely]]
    return translateTypeFiltered(e, pKey);
  return translateFiltered(e, pKey);
}

// Resolves a source code page of 0 to the system's, and makes the plan again
// for the new code page or country.
__attribute__((noinline)) uint16_t translateReplanning(uint16_t countryCode, HandleEntry& e,
                                                       KeyRecord* pKey) {
  if (e.srcCodePage == 0) {
    e.srcCodePage = resolveSourceCodePage();
    updateCpGuard(e, countryCode);
  }
  replan(e, countryCode);
  return translateCopy(e, pKey);
}

// A translation on the handle's entry, from the swallow check on.
RORAVUZE_ALWAYS_INLINE uint16_t translateOnEntry(uint16_t countryCode, HandleEntry& e,
                                                 KeyRecord* pKey) {
  // The release (or repeat) of the key discarded just before goes with it.
  if (e.swallowPending) {
    e.swallowPending = 0;
    if ((pKey->rawScan & 0x7F) == e.swallowScan) return DEZID_DISCARD;
  }
  // A plan is stale while the source code page is 0, and when the country
  // changed since it was made.
  if (e.plan.madeFor != countryCode) [[unlikely]]
    return translateReplanning(countryCode, e, pKey);
  return translateCopy(e, pKey);
}

RORAVUZE_ALWAYS_INLINE uint16_t translate(LibraryState& s, uint16_t handle, KeyRecord* pKey) {
  const uint8_t slot = s.slotOfHandle[handle];
  if (slot == 0) return DEZID_ERR_HANDLE;
  if (pKey == nullptr) return DEZID_ERR_PARAMETER;
  return translateOnEntry(s.countryCode, s.handleTable[size_t{slot} - 1], pKey);
}

// The first call of a process attaches the state, the first of an instance
// initialises it.
__attribute__((noinline)) uint16_t translateInitialising(uint16_t handle, KeyRecord* pKey) {
  LibraryState& s = libraryState();
  initFilterIfNeeded(s);
  g_initializedState = &s;
  return translate(s, handle, pKey);
}

}  // namespace
}  // namespace roravuze

using namespace roravuze;

RORAVUZE_EXPORT uint16_t DBKBDTRANSLATE(uint16_t handle, KeyRecord* pKey) {
  LibraryState* s = g_initializedState;
  if (s == nullptr) [[unlikely]]
    return translateInitialising(handle, pKey);
  return translate(*s, handle, pKey);
}
